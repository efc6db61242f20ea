#include "bdd/errors.h"

#include <iostream>

namespace bdd {

void fail(const std::string& message, int status)
{
    std::cout.flush();
    std::cerr << message;
    std::cerr.flush();
    throw Error(message, status);
}

void precondition(const std::string& sentence)
{
    fail("ERROR: " + sentence + "\n");
}

void stop_with_stdout(const std::string& text, int status)
{
    std::cout << text;
    std::cout.flush();
    throw Error(text, status);
}

void library_failure(const std::string& context, const std::exception& error)
{
    fail("ERROR: " + context + ": " + error.what() + "\n");
}

int run_main(int (*run)(int, char**), int argc, char** argv)
{
    int status = exit_failure;
    try {
        status = run(argc, argv);
    } catch (const Error& e) {
        status = e.status();
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "ERROR: " << e.what() << '\n';
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "ERROR: standard output could not be written" << '\n';
        return exit_failure;
    }
    return status;
}

}  // namespace bdd
