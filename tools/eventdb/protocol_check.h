#pragma once
// eventdb check --protocol: whether every draw of a grammar fits a surgery protocol: as many events
// as its reference time line, and each of its landmarks at its index.

#include <string>
#include <vector>

#include "bdd/protocol.h"
#include "grammar_check.h"

namespace eventdb {

// The problems ("<place>: <what>") of the walked grammar `walked` against `protocol`; none when every
// draw fits.
std::vector<std::string> check_against_protocol(const CheckResult& walked, const bdd::Protocol& protocol);

}  // namespace eventdb
