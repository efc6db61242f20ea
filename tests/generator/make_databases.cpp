// make_databases ROOT: writes the test event databases under ROOT (see databases.h).

#include <exception>
#include <iostream>

#include "databases.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_databases ROOT\n";
        return 2;
    }
    try {
        Write_test_databases(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "make_databases: " << e.what() << '\n';
        return 2;
    }
    return 0;
}
