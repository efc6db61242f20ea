// ordalys: draws one surgery event sequence from a grammar and exports it as text and as an archive.
//
//   ordalys GRAMMAR.json PATIENT DRUG_DATABASE GESTURE_DATABASE
//
// Ends with status 0 after the usage line, 1 after a run that reaches the export, 2 when an input is
// malformed (after an "ERROR: " message on standard error).

#include <exception>
#include <iostream>
#include <string>

#include "bdd/errors.h"
#include "function.h"
#include "grammar.h"

namespace
{

const char* const usage =
    "Need 4 arguments : (1) path to the surgery grammar file (json format), (2) the path to the patient's "
    "parameters file, (3) the path to the drug event database and (4) the path to the gesture event database";

int Run(int argc, char** argv)
{
    if (argc != 5) {
        std::cout << usage << '\n';
        return 0;
    }
    DrawSeeds seeds(Repeatable_seed_from_environment());

    const std::string grammar_file = argv[1];
    const nlohmann::json grammar = Read_grammar_json(grammar_file);
    Print_grammar_recap(grammar);

    const structure_patient patient = Read_patient_parameters(argv[2]);
    Print_patient(patient);

    const std::string drug = argv[3];
    Check_drug_path(drug);
    const std::string gesture = argv[4];
    Check_action_path(gesture);

    Print_banner("Sequence generation ");
    const std::string event_sequence = Draw_event_sequence(grammar, patient, seeds, grammar_file);

    Export_stage(event_sequence, drug, gesture);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    return bdd::run_main(Run, argc, argv);
}
