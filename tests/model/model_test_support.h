#pragma once
// Helpers shared by the model tests.

#include <string>

#include "bdd/errors.h"

// The text of the bdd::Error that `action` throws, or "<no error>".
template <class Action> std::string error_of(Action action)
{
    try {
        action();
    } catch (const bdd::Error& e) {
        return e.what();
    }
    return "<no error>";
}

// True when `text` is a precondition report: "ERROR: " + a sentence + "\n".
inline bool is_precondition_report(const std::string& text)
{
    return text.rfind("ERROR: ", 0) == 0 && text.size() > 8 && text.back() == '\n';
}
