// eventdb: builds the event database files from JSON sources, prints them back as JSON, and checks
// a surgery grammar against the databases.
//
//   eventdb build SOURCE.json OUTDIR
//   eventdb dump FILE... --as Drug|Gesture|Descriptor|sequence
//   eventdb check GRAMMAR DRUG_DB GESTURE_DB [DESCRIPTORS_DIR] [--protocol FILE]
//   eventdb --help | --version
//
// Status 0 on success (--help: the usage text on standard output), 1 after the usage text (wrong arguments), 2 after an "ERROR: " message on
// standard error (invalid source, unreadable file, problems found by check).

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bdd/errors.h"
#include "bdd/protocol_file.h"
#include "database_build.h"
#include "event_class.h"
#include "event_dump.h"
#include "grammar_check.h"
#include "protocol_check.h"

namespace {

const char* const commands[] = {
    "build SOURCE.json OUTDIR",
    "dump FILE... --as Drug|Gesture|Descriptor|sequence",
    "check GRAMMAR DRUG_DB GESTURE_DB [DESCRIPTORS_DIR] [--protocol FILE]",
};

const char* const explanations =
    "build: writes one archive per event of SOURCE.json into OUTDIR (see docs/eventdb.md)\n"
    "dump:  prints archive files as the JSON form of the sources\n"
    "check: checks that every event the grammar can draw has its database file, and reports the\n"
    "       probability sums and the number of events a draw gives; with --protocol, that every draw\n"
    "       holds the protocol's number of events and its landmarks at their places\n";

// The commands, one a line, the first after `first`, the others after `next`.
std::string command_lines(const char* first, const char* next)
{
    std::string text;
    for (const char* command : commands) text += std::string(text.empty() ? first : next) + "eventdb " + command + "\n";
    return text;
}

// --help: the commands in the usual form ("Usage: ... or: ..."), then a paragraph per command and
// the options, as help2man reads them into the manual page.
std::string help_text()
{
    std::string text = command_lines("Usage: ", "  or:  ") + "\n";
    for (const char* c = explanations; *c != '\0'; ++c) {
        if (c != explanations && *c != ' ' && c[-1] == '\n') text += '\n';
        text += *c;
    }
    return text + "\n  --help     print this help and exit\n  --version  print the version and exit\n";
}

int usage_error()
{
    std::cerr << command_lines("usage: ", "       ") << explanations;
    return bdd::exit_usage_or_bad_parameters;
}

// The file name without its ".bin": the id under which build writes it back.
std::string file_stem(const std::string& file)
{
    std::string name = std::filesystem::path(file).filename().string();
    const std::string extension = ".bin";
    if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        name.resize(name.size() - extension.size());
    return name;
}

void print(const eventdb::Json& document, const std::string& what)
{
    std::string text;
    try {
        text = eventdb::source_text(document);
    } catch (const std::exception& e) {
        bdd::library_failure("cannot print " + what + " as JSON", e);
    }
    std::cout << text;
}

int dump(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    std::string as;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--as") files.push_back(args[i]);
        else if (i + 1 < args.size() && as.empty()) as = args[++i];
        else return usage_error();
    }
    if (files.empty() || as.empty()) return usage_error();

    if (as == "sequence") {
        if (files.size() != 1) return usage_error();
        try {
            const bdd::EventSequence sequence = eventdb::load_sequence_file(files[0]);
            print(eventdb::dump_sequence(sequence.events()), files[0]);
        } catch (const eventdb::LoadError& e) {
            bdd::precondition(files[0] + ": " + e.what());
        }
        return 0;
    }
    const auto event_class = eventdb::class_named(as);
    if (!event_class) return usage_error();
    std::vector<std::unique_ptr<Event>> events;
    std::vector<std::pair<const Event*, std::string>> listed;
    for (const std::string& file : files) {
        try {
            events.push_back(eventdb::load_database_file(file, *event_class));
        } catch (const eventdb::LoadError& e) {
            bdd::precondition(file + ": " + e.what());
        }
        listed.emplace_back(events.back().get(), file_stem(file));
    }
    print(eventdb::dump_database(listed, *event_class), files.size() == 1 ? files[0] : "the files");
    return 0;
}

int check(std::vector<std::string> args)
{
    // --protocol FILE, anywhere after the command.
    std::string protocol_file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--protocol") continue;
        if (i + 1 == args.size() || !protocol_file.empty()) return usage_error();
        protocol_file = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        --i;
    }
    if (args.size() != 3 && args.size() != 4) return usage_error();
    std::optional<bdd::Protocol> protocol;
    if (!protocol_file.empty()) protocol = bdd::read_protocol_file(protocol_file);
    eventdb::Databases databases{args[1], args[2]};
    if (args.size() == 4) databases.descriptors = args[3];
    std::cout << "Grammar " << args[0] << ", drugs in " << databases.drugs << ", gestures in " << databases.gestures
              << ", descriptors in " << databases.descriptors << '\n';
    const auto grammar = eventdb::read_grammar_file(args[0]);
    eventdb::CheckResult result = eventdb::check_grammar(grammar, databases, std::cout);
    if (protocol) {
        const std::vector<std::string> misplaced = eventdb::check_against_protocol(result, *protocol);
        std::cout << "Protocol " << protocol_file << " (" << protocol->name << "): "
                  << (misplaced.empty() ? "every draw holds its landmarks at their places."
                                        : std::to_string(misplaced.size()) + " problem(s).")
                  << '\n';
        result.problems.insert(result.problems.end(), misplaced.begin(), misplaced.end());
    }
    if (result.problems.empty()) return 0;
    std::string message;
    for (const std::string& problem : result.problems) message += "ERROR: " + problem + "\n";
    bdd::fail(message);
}

int run(int argc, char** argv)
{
    if (argc < 2) return usage_error();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (args.empty() && command == "--help") {
        std::cout << help_text();
        return 0;
    }
    if (args.empty() && command == "--version") {
        std::cout << "eventdb " EVENTDB_VERSION "\n";
        return 0;
    }
    if (command == "build") {
        if (args.size() != 2) return usage_error();
        eventdb::build_database(args[0], args[1]);
        return 0;
    }
    if (command == "dump") return dump(args);
    if (command == "check") return check(args);
    return usage_error();
}

}  // namespace

int main(int argc, char** argv)
{
    return bdd::run_main(run, argc, argv);
}
