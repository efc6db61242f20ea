#pragma once
// How every part of the system reports a failure.
//
// A failure is written once, where it happens, and then travels up as an exception that carries
// exactly the text written. The programs catch it once, in main, and turn it into the exit status,
// so the stack unwinds, files are closed and what was written stays written.

#include <stdexcept>
#include <string>

namespace bdd {

// Exit statuses shared by the programs.
inline constexpr int exit_usage_or_bad_parameters = 1;
inline constexpr int exit_failure = 2;

// A failure whose text has already been written to its stream.
class Error : public std::runtime_error {
public:
    Error(const std::string& text, int status = exit_failure) : std::runtime_error(text), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// Writes `message` exactly as given to standard error (after flushing standard output, so that the
// two streams interleave as they were produced) and throws an Error carrying the same text.
[[noreturn]] void fail(const std::string& message, int status = exit_failure);

// A condition that the data must meet and that has no message of its own: writes
// "ERROR: " + sentence + "\n" to standard error and throws it.
[[noreturn]] void precondition(const std::string& sentence);

// Checks `condition`; on failure reports `sentence` as above.
inline void require(bool condition, const std::string& sentence)
{
    if (!condition) precondition(sentence);
}

// Writes `text` to standard output, flushes it, and throws an Error with `status` (for the messages
// that the programs print on standard output before they stop).
[[noreturn]] void stop_with_stdout(const std::string& text, int status);

// Wraps an exception of a library (archive, JSON, number conversion, I/O) with its context:
// reports "ERROR: " + context + ": " + what + "\n" on standard error and throws.
[[noreturn]] void library_failure(const std::string& context, const std::exception& error);

// The body of a program's main: runs `run`, turns a failure into its exit status (an Error keeps its
// own; any other exception is reported as "ERROR: " + what, status 2) and flushes standard output.
// A console transcript that could not be written is a failure too, never a finished run.
int run_main(int (*run)(int, char**), int argc, char** argv);

}  // namespace bdd
