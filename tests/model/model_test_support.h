#pragma once
// Helpers shared by the model tests.

#include <string>

#include <gtest/gtest.h>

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

// Checks what `action` throws against `expected`: "" for no error, "precondition" for a precondition
// report, otherwise the exact message. `what` names the case in a failure.
template <class Action>
void expect_error(Action action, const std::string& expected, const std::string& what)
{
    const std::string error = error_of(action);
    if (expected.empty())
        EXPECT_EQ(error, "<no error>") << what;
    else if (expected == "precondition")
        EXPECT_TRUE(is_precondition_report(error)) << what << ": " << error;
    else
        EXPECT_EQ(error, expected) << what;
}
