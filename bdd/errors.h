#pragma once
// How every part of the system reports a failure.
//
// A failure travels up as an exception that carries its whole text and the stream it belongs to.
// Nothing is written where it is thrown: the text is written once, where the failure is caught and
// handled (in main, or where a run goes on past it), so the stack unwinds, files are closed and what
// was written stays written.

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace bdd {

// Exit statuses shared by the programs.
inline constexpr int exit_usage_or_bad_parameters = 1;
inline constexpr int exit_failure = 2;

// The stream on which the text of a failure is written.
enum class Stream { standard_error, standard_output };

// A failure, with the exact text to write, its stream and the program's exit status. what() gives
// the text up to a first NUL byte, if any; text() the whole of it.
//
// Most failures are told by one sentence (Error::because): their text is "ERROR: ", the places they
// were found in, each followed by ": ", the sentence and a line end, composed here and nowhere
// else. A caller that catches one adds the place it knows (within) or a detail after the sentence
// (with_detail), and the failure is written once, where it is reported. A failure made from another
// whole text (a message of several lines, one with another prefix, or one written on standard output)
// is written as it stands.
class Error : public std::runtime_error {
public:
    // A failure written as `text` stands. A text on standard error of one line "ERROR: <sentence>\n"
    // (as the faults of the event classes are told) is taken as told by that sentence.
    Error(const std::string& text, int status = exit_failure, Stream stream = Stream::standard_error);
    // A failure told by `sentence` (no prefix, no line end), on standard error.
    static Error because(const std::string& sentence, int status = exit_failure);
    // The same failure found in `place` ("the monitor file data/monitor.json"), which is written
    // before the places already given; an empty place adds nothing. A whole text is kept as it is.
    Error within(const std::string& place) const;
    // The same failure with `detail` written right after its sentence. A whole text is kept as it is.
    Error with_detail(const std::string& detail) const;
    // The same failure ending the program with `status`.
    Error with_status(int status) const;

    const std::string& text() const { return text_; }
    int status() const { return status_; }
    Stream stream() const { return stream_; }
    // Whether it is told by a sentence; then its sentence, without the places.
    bool has_sentence() const { return has_sentence_; }
    const std::string& sentence() const { return sentence_; }

private:
    Error(std::vector<std::string> places, std::string sentence, int status);

    std::string text_;
    int status_;
    Stream stream_;
    bool has_sentence_ = false;
    std::vector<std::string> places_;  // the outermost first
    std::string sentence_;
};

// Throws an Error carrying `message` exactly as it is to be written on standard error.
[[noreturn]] void fail(const std::string& message, int status = exit_failure);

// Throws the failure told by `sentence` (Error::because).
[[noreturn]] void fail_because(const std::string& sentence, int status = exit_failure);

// A condition that the data must meet and that has no message of its own: throws the failure told
// by `sentence`.
[[noreturn]] void precondition(const std::string& sentence);

// Checks `condition`; on failure reports `sentence` as above.
inline void require(bool condition, const std::string& sentence)
{
    if (!condition) precondition(sentence);
}

// Throws an Error with `status` whose `text` is written on standard output (for the messages that
// the programs print on standard output before they stop).
[[noreturn]] void stop_with_stdout(const std::string& text, int status);

// Wraps an exception of a library (archive, JSON, number conversion, I/O) with its context: throws
// the failure told by its what(), found in `context`.
[[noreturn]] void library_failure(const std::string& context, const std::exception& error);

// `error` as found in `place` (an empty place adds none), ending the program with status 2: an Error
// keeps its sentence and its places, `place` before them; any other exception (a library's) is told
// by its what(), without its trailing line ends and spaces.
Error found_in(const std::string& place, const std::exception& error);

// Writes the text of `error` on its stream. Standard output is flushed first, so that the two
// streams interleave as they were produced, and the stream written is flushed after.
void report(const Error& error);
// The same on the given streams, standing for standard output and standard error.
void report(const Error& error, std::ostream& out, std::ostream& err);

// The body of a program's main: runs `run` and turns a failure into its exit status. An Error is
// reported and keeps its own status; any other exception is reported as "ERROR: " + what, status 2.
// Standard output is flushed at the end: a console transcript that could not be written is a
// failure too, never a finished run.
int run_main(int (*run)(int, char**), int argc, char** argv);

}  // namespace bdd
