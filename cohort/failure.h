#pragma once
// A failure of the program whose whole message ("ERROR: ...\n") is known; main prints it once and
// ends with its status.

#include <stdexcept>
#include <string>

namespace cohort {

inline constexpr int exit_bad_options = 1;
inline constexpr int exit_failure = 2;

class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message, int status = exit_failure)
        : std::runtime_error(message), status_(status)
    {
    }
    int status() const { return status_; }

private:
    int status_;
};

// "ERROR: " + the text of `error` without a leading "ERROR: " and trailing line ends, with
// `context` + ": " before it when it is not empty, and a final line end.
std::string error_message(const std::string& context, const std::exception& error);

}  // namespace cohort
