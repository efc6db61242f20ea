#include "cli/python_module.h"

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

int run_python_module(const ReportCommand& command, const PythonProgram& program,
                      const std::vector<std::string>& arguments)
{
    const std::string place = "cohort " + program.subcommand;
    const std::string file = (std::filesystem::path(command.python_path) / "cohortkit" / program.file).string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        throw bdd::Error::because(program.called + " " + file + " is missing").within(place);

    // -B: no byte-code files beside the package.
    std::vector<std::string> words{command.interpreter, "-B", "-m", program.module};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = pointers(words);
    std::vector<std::string> variables = child_environment(command.python_path);
    std::vector<char*> envp = pointers(variables);

    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, command.interpreter.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (spawned != 0)
        throw bdd::Error::because("cannot run " + command.interpreter + " (Python 3 with " + program.needs +
                                  "; scripts/install-deps.sh installs them, COHORT_PYTHON names another): " +
                                  std::strerror(spawned))
            .within(place);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw bdd::Error::because("waiting for " + program.called + ": " + std::strerror(errno)).within(place);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    // The program printed its ERROR line.
    if (WIFEXITED(status) && WEXITSTATUS(status) == bdd::exit_failure) return bdd::exit_failure;
    if (WIFEXITED(status) && WEXITSTATUS(status) == module_bad_options) return bdd::exit_usage_or_bad_parameters;
    if (WIFSIGNALED(status))
        throw bdd::Error::because(command.interpreter + " -m " + program.module + " ended by signal " +
                                  std::to_string(WTERMSIG(status)))
            .within(place);
    // Python's own trace or message is above.
    throw bdd::Error::because(program.module + " failed (status " + std::to_string(WEXITSTATUS(status)) + ")")
        .within(place);
}

}  // namespace cohort
