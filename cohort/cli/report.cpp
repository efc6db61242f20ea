#include "cli/report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "bdd/errors.h"

extern char** environ;

namespace cohort {

namespace {

const char* const report_module = "cohortkit.cohort_report";

// The environment of this process with `python_path` first on PYTHONPATH.
std::vector<std::string> child_environment(const std::string& python_path)
{
    std::vector<std::string> variables;
    std::string search = "PYTHONPATH=" + python_path;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        if (text.rfind("PYTHONPATH=", 0) != 0) variables.push_back(text);
        else if (text.size() > std::strlen("PYTHONPATH=")) search += ":" + text.substr(std::strlen("PYTHONPATH="));
    }
    variables.push_back(search);
    return variables;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

ReportCommand default_report_command(const InstallLayout& layout)
{
    ReportCommand command{COHORT_PYTHON, layout.python_path.string()};
    if (const char* interpreter = std::getenv("COHORT_PYTHON"); interpreter != nullptr && *interpreter != '\0')
        command.interpreter = interpreter;
    return command;
}

int report(const ReportCommand& command, const std::string& folder, const std::string& html)
{
    const std::string program =
        (std::filesystem::path(command.python_path) / "cohortkit" / "cohort_report.py").string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(program, error))
        throw bdd::Error::because("cohort report: the report program " + program + " is missing");

    // -B: no byte-code files beside the package.
    std::vector<std::string> arguments{command.interpreter, "-B", "-m", report_module, folder};
    if (!html.empty()) {
        arguments.push_back("--html");
        arguments.push_back(html);
    }
    std::vector<char*> argv = pointers(arguments);
    std::vector<std::string> variables = child_environment(command.python_path);
    std::vector<char*> envp = pointers(variables);

    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, command.interpreter.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (spawned != 0)
        throw bdd::Error::because("cohort report: cannot run " + command.interpreter + " (Python 3 with pandas and "
                      "matplotlib; scripts/install-deps.sh installs them, COHORT_PYTHON names another): " +
                      std::strerror(spawned));
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw bdd::Error::because(std::string("cohort report: waiting for the report program: ") +
                          std::strerror(errno));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    // 2: the program printed its ERROR line.
    if (WIFEXITED(status) && WEXITSTATUS(status) == bdd::exit_failure) return bdd::exit_failure;
    if (WIFSIGNALED(status))
        throw bdd::Error::because("cohort report: " + command.interpreter + " -m " + report_module + " ended by signal " +
                      std::to_string(WTERMSIG(status)));
    // Python's own trace or message is above.
    throw bdd::Error::because("cohort report: " + std::string(report_module) + " failed (status " +
                  std::to_string(WEXITSTATUS(status)) + ")");
}

}  // namespace cohort
