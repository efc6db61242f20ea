#include "cli/task.h"

#include <string>
#include <utility>
#include <vector>

namespace cohort {

namespace {

// The options after NAME DIR --out, each with its help; their defaults are the program's, given in
// its help and the README.
const std::vector<std::pair<std::string, std::string>>& task_options()
{
    static const std::vector<std::pair<std::string, std::string>> options{
        {"--signals", "the signals of a window, comma-separated (default PAM,FC)"},
        {"--window", "a window's length in minutes (default 10)"},
        {"--stride", "minutes between the ends of two windows of a profile (default 1)"},
        {"--inputs", "shown (the monitor's values carried forward, with the time since shown) or true "
                     "(default shown with a monitor, true without)"},
        {"--labels", "hypotension from the true values (true, the default) or the shown ones (shown)"},
        {"--threshold", "hypotension: MAP below this, mmHg (default 65)"},
        {"--duration", "hypotension: for at least this many minutes (default 1)"},
        {"--horizon", "hypotension: starting within this many minutes after the window (default 5)"},
        {"--label-signal", "artefact: the signal whose monitor label is the label (default PAM)"},
        {"--split", "shares of surgeries in train/validation/test, percent (default 70/15/15)"},
        {"--seed", "seed of the split by surgery (default 1)"},
    };
    return options;
}

}  // namespace

CLI::App* add_task_command(CLI::App& app, TaskArguments& arguments, const CLI::Validator& names_a_path)
{
    CLI::App* task = app.add_subcommand("task", "windows, labels and splits by surgery for learning, as .npz files "
                                                "(numpy, pandas)");
    task->add_option("NAME", arguments.name, "hypotension or artefact")
        ->required()
        ->check(CLI::IsMember({"hypotension", "artefact"}));
    task->add_option("DIR", arguments.folder, "the data set's folder")->required()->check(names_a_path);
    task->add_option("--out", arguments.out, "the task's folder")->required()->check(names_a_path);
    for (const auto& [name, help] : task_options())
        arguments.options[name] = task->add_option(name, arguments.values[name], help);
    return task;
}

int task(const ReportCommand& command, const TaskArguments& arguments)
{
    const PythonProgram program{"task", "task_command.py", "cohortkit.task_command", "the task program",
                                "numpy and pandas"};
    std::vector<std::string> words{arguments.name, arguments.folder, "--out", arguments.out};
    for (const auto& [name, help] : task_options()) {
        if (arguments.options.at(name)->count() == 0) continue;
        words.push_back(name);
        words.push_back(arguments.values.at(name));
    }
    return run_python_module(command, program, words);
}

}  // namespace cohort
