#include "bdd/errors.h"

#include <iostream>
#include <string_view>

namespace bdd {

namespace {

std::string composed(const std::vector<std::string>& places, const std::string& sentence)
{
    std::string text = "ERROR: ";
    for (const std::string& place : places) text += place + ": ";
    return text + sentence + "\n";
}

}  // namespace

namespace {

constexpr std::string_view sentence_prefix = "ERROR: ";

// Whether `text` is one line "ERROR: <sentence>\n" (no NUL byte, no other line end).
bool is_one_sentence(const std::string& text)
{
    return text.size() > sentence_prefix.size() + 1 && text.rfind(sentence_prefix, 0) == 0 && text.back() == '\n' &&
           text.find_first_of(std::string_view("\n\r\0", 3)) == text.size() - 1;
}

}  // namespace

Error::Error(const std::string& text, int status, Stream stream)
    : std::runtime_error(text), text_(text), status_(status), stream_(stream)
{
    if (stream == Stream::standard_error && is_one_sentence(text)) {
        has_sentence_ = true;
        sentence_ = text.substr(sentence_prefix.size(), text.size() - sentence_prefix.size() - 1);
    }
}

Error::Error(std::vector<std::string> places, std::string sentence, int status)
    : std::runtime_error(composed(places, sentence)),
      text_(composed(places, sentence)),
      status_(status),
      stream_(Stream::standard_error),
      has_sentence_(true),
      places_(std::move(places)),
      sentence_(std::move(sentence))
{
}

Error Error::because(const std::string& sentence, int status)
{
    return Error(std::vector<std::string>{}, sentence, status);
}

Error Error::within(const std::string& place) const
{
    if (!has_sentence_ || place.empty()) return *this;
    std::vector<std::string> places{place};
    places.insert(places.end(), places_.begin(), places_.end());
    return Error(std::move(places), sentence_, status_);
}

Error Error::with_detail(const std::string& detail) const
{
    if (!has_sentence_) return *this;
    return Error(places_, sentence_ + detail, status_);
}

Error Error::with_status(int status) const
{
    Error copy = *this;
    copy.status_ = status;
    return copy;
}

void fail(const std::string& message, int status)
{
    throw Error(message, status);
}

void fail_because(const std::string& sentence, int status)
{
    throw Error::because(sentence, status);
}

void precondition(const std::string& sentence)
{
    fail_because(sentence);
}

void stop_with_stdout(const std::string& text, int status)
{
    throw Error(text, status, Stream::standard_output);
}

void library_failure(const std::string& context, const std::exception& error)
{
    throw Error::because(error.what()).within(context);
}

Error found_in(const std::string& place, const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const Error*>(&error)) return failure->within(place).with_status(exit_failure);
    std::string sentence = error.what();
    while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r' || sentence.back() == ' '))
        sentence.pop_back();
    return Error::because(sentence).within(place);
}

void report(const Error& error)
{
    report(error, std::cout, std::cerr);
}

void report(const Error& error, std::ostream& out, std::ostream& err)
{
    std::ostream& stream = error.stream() == Stream::standard_output ? out : err;
    out.flush();
    stream << error.text();
    stream.flush();
}

int run_main(int (*run)(int, char**), int argc, char** argv)
{
    int status = exit_failure;
    try {
        status = run(argc, argv);
    } catch (const Error& e) {
        report(e);
        status = e.status();
    } catch (const std::exception& e) {
        report(Error::because(e.what()));
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "ERROR: standard output could not be written" << '\n';
        return exit_failure;
    }
    return status;
}

}  // namespace bdd
