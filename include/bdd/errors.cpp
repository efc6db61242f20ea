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

}  // namespace bdd
