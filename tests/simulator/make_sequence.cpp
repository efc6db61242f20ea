// Writes the test sequence archive of the command-line tests:
//   make_sequence FILE          the landmark sequence with acting drugs and gesture
//   make_sequence FILE COUNT    COUNT landmark markers (39 for a valid sequence)
//   make_sequence FILE pas V    the first one, with the incision raising PAS up to V

#include <cstdlib>
#include <iostream>
#include <string>

#include "bdd/serialization.h"
#include "hernia_sequence.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4 || (argc == 4 && std::string(argv[2]) != "pas")) {
        std::cerr << "usage: make_sequence FILE [COUNT | pas V]\n";
        return 2;
    }
    try {
        bdd::EventSequence sequence = argc == 2   ? acting_hernia_sequence()
                                      : argc == 4 ? acting_hernia_sequence(std::strtof(argv[3], nullptr))
                                                  : hernia_sequence(std::atoi(argv[2]));
        saveIntoFile(sequence.events(), argv[1]);
    } catch (const std::exception& e) {
        std::cerr << e.what();
        return 2;
    }
    return 0;
}
