#pragma once
// `cohort task NAME DIR --out TASK [options]`: windows, labels and splits by surgery from a data set,
// written as .npz files that numpy and pandas read. The work is the Python package's
// (cohortkit.task_command, numpy and pandas), which checks the option values against the data set;
// this side declares the options, for the help and the command line's own checks, and runs it.

#include <map>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/python_module.h"

namespace cohort {

struct TaskArguments {
    std::string name;    // hypotension or artefact
    std::string folder;  // the data set
    std::string out;     // the task's folder
    std::map<std::string, std::string> values;     // the other options' values, by name ("--horizon")
    std::map<std::string, CLI::Option*> options;   // the same options, to tell which were given
};

// Declares the subcommand `task` on `app`, its values going to `arguments`.
CLI::App* add_task_command(CLI::App& app, TaskArguments& arguments, const CLI::Validator& names_a_path);

// Runs the task program; the statuses are run_python_module's.
int task(const ReportCommand& command, const TaskArguments& arguments);

}  // namespace cohort
