#pragma once
// Helpers shared by the unit tests: a temporary folder of the test's own, the capture of the
// standard streams, and the failures (bdd::Error) that the code under test throws.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "bdd/errors.h"

// A fresh folder under the system's temporary folder, removed with its content when the object goes
// (at the end of the test that declares it), so that tests running side by side never share a file.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bdd-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder from " + pattern);
        dir_ = pattern + "/";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, ending with "/".
    const std::string& dir() const { return dir_; }
    // The path of `name` in the folder.
    std::string path(const std::string& name) const { return dir_ + name; }
    // Writes `content` into the file `name` of the folder and returns its path.
    std::string write(const std::string& name, const std::string& content) const
    {
        const std::string file = path(name);
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::string dir_;
};

// Redirects a standard stream into a string for the lifetime of the object.
class StreamCapture {
public:
    explicit StreamCapture(std::ostream& stream) : stream_(stream), saved_(stream.rdbuf(captured_.rdbuf())) {}
    ~StreamCapture() { stream_.rdbuf(saved_); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::string text() const { return captured_.str(); }

private:
    std::ostream& stream_;
    std::ostringstream captured_;
    std::streambuf* saved_;
};

// Captures both standard output and standard error.
class OutputCapture {
public:
    std::string out() const { return out_.text(); }
    std::string err() const { return err_.text(); }

private:
    StreamCapture out_{std::cout};
    StreamCapture err_{std::cerr};
};

// The bdd::Error that `action` throws, if it throws one.
template <class Action> std::optional<bdd::Error> error_thrown_by(Action action)
{
    try {
        action();
    } catch (const bdd::Error& e) {
        return e;
    }
    return std::nullopt;
}

// The whole text of the bdd::Error that `action` throws, or "<no error>".
template <class Action> std::string error_of(Action action)
{
    const std::optional<bdd::Error> error = error_thrown_by(action);
    return error ? error->text() : "<no error>";
}

// True when `text` is a precondition report: "ERROR: " + a sentence + "\n".
inline bool is_precondition_report(const std::string& text)
{
    return text.rfind("ERROR: ", 0) == 0 && text.size() > 8 && text.back() == '\n';
}

// Checks what `action` throws against `expected`: "" for no error, "precondition" for a precondition
// report, otherwise the exact text. `what` names the case in a failure.
template <class Action> void expect_error(Action action, const std::string& expected, const std::string& what)
{
    const std::string error = error_of(action);
    if (expected.empty())
        EXPECT_EQ(error, "<no error>") << what;
    else if (expected == "precondition")
        EXPECT_TRUE(is_precondition_report(error)) << what << ": " << error;
    else
        EXPECT_EQ(error, expected) << what;
}
