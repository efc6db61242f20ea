#pragma once
// Running a module of the project's Python package (cohortkit) as a child process: the interpreter
// found when the build was configured (or $COHORT_PYTHON), the package put first on PYTHONPATH. The
// subcommands that are Python programs (report, task) go through here; this side checks the
// arguments, runs the module and passes on its status.

#include <string>
#include <vector>

#include "cli/install_layout.h"

namespace cohort {

struct ReportCommand {
    std::string interpreter;  // a path, or a name looked up on the PATH
    std::string python_path;  // the folder holding the package, put first on PYTHONPATH
};

// The package of `layout` run by the interpreter compiled in, or by $COHORT_PYTHON when that is set
// and not empty.
ReportCommand default_report_command(const InstallLayout& layout);

// What a subcommand runs, for its messages.
struct PythonProgram {
    std::string subcommand;  // "report": messages start "ERROR: cohort report: "
    std::string file;        // the module's file in the package ("cohort_report.py")
    std::string module;      // "cohortkit.cohort_report"
    std::string called;      // "the report program"
    std::string needs;       // "pandas and matplotlib"
};

// The module's exit status for options it refuses (it printed its ERROR line).
inline constexpr int module_bad_options = 3;

// Runs `program` with `arguments` after its module name. Returns 0 when it succeeded; 2 when it
// failed and said why (its ERROR line, status 2); 1 when it refused its options (status
// module_bad_options, its ERROR line printed); throws a bdd::Error when it cannot be run or fails
// otherwise.
int run_python_module(const ReportCommand& command, const PythonProgram& program,
                      const std::vector<std::string>& arguments);

}  // namespace cohort
