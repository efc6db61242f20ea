#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "error_message.h"

extern char** environ;

namespace cohort {

ReportCommand default_report_command()
{
    ReportCommand command{COHORT_PYTHON, COHORT_REPORT_PROGRAM, COHORT_REFERENCES};
    if (const char* interpreter = std::getenv("COHORT_PYTHON"); interpreter != nullptr && *interpreter != '\0')
        command.interpreter = interpreter;
    return command;
}

int report(const ReportCommand& command, const std::string& folder, const std::string& html)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(command.program, error))
        throw bdd::Error("ERROR: cohort report: the report program " + command.program + " is missing\n");

    // -B: no byte-code files beside the program.
    std::vector<std::string> arguments{command.interpreter, "-B", command.program, folder,
                                       "--references", command.references};
    if (!html.empty()) {
        arguments.push_back("--html");
        arguments.push_back(html);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, command.interpreter.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0)
        throw bdd::Error("ERROR: cohort report: cannot run " + command.interpreter + " (Python 3 with pandas and "
                      "matplotlib; scripts/install-deps.sh installs them, COHORT_PYTHON names another): " +
                      std::strerror(spawned) + "\n");
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw bdd::Error(std::string("ERROR: cohort report: waiting for the report program: ") +
                          std::strerror(errno) + "\n");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    // 2: the program printed its ERROR line.
    if (WIFEXITED(status) && WEXITSTATUS(status) == bdd::exit_failure) return bdd::exit_failure;
    if (WIFSIGNALED(status))
        throw bdd::Error("ERROR: cohort report: " + command.interpreter + " " + command.program + " ended by signal " +
                      std::to_string(WTERMSIG(status)) + "\n");
    // Python's own trace or message is above.
    throw bdd::Error("ERROR: cohort report: " + command.program + " failed (status " +
                  std::to_string(WEXITSTATUS(status)) + ")\n");
}

}  // namespace cohort
