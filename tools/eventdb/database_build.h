#pragma once
// eventdb build: the archive files of a database source, written only when the whole source is
// valid.

#include <string>

#include "source_fields.h"

namespace eventdb {

// Parses a source file: one JSON document, comments allowed, a member given twice in one object
// refused. Stops with "ERROR: <source_file>: ..." (status 2) when it cannot.
Json read_source_file(const std::string& source_file);

// Builds every event of `source_file` in memory, then writes its archives into `out_dir` (created
// when missing): each file is written under a temporary name first and renamed once all were
// written. Prints the number of files written. Any problem stops with "ERROR: <source_file>: <entry>:
// <what>" or "ERROR: <out_dir>: ..." (status 2) and leaves the folder as it was.
void build_database(const std::string& source_file, const std::string& out_dir);

}  // namespace eventdb
