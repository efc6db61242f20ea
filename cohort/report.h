#pragma once
// `cohort report DIR [--html FILE]`: the realism report of a data set. The computing and drawing are
// the project's Python program (tools/python/cohort_report.py, pandas and matplotlib), run with the
// interpreter found when the build was configured; this side checks the arguments, runs it and
// passes on its status.

#include <string>

namespace cohort {

struct ReportCommand {
    std::string interpreter;  // a path, or a name looked up on the PATH
    std::string program;      // cohort_report.py
    std::string references;   // the reference figures (docs/realism.json)
};

// The command compiled in, with the interpreter replaced by $COHORT_PYTHON when that is set and not
// empty.
ReportCommand default_report_command();

// Runs the report of `folder` into `html` (empty: the program's default, DIR/report.html); its
// figures go beside it (same name, extension .json). Returns 0; 2 when the program failed and said
// why (its ERROR line); throws a bdd::Error when it cannot be run or fails otherwise.
int report(const ReportCommand& command, const std::string& folder, const std::string& html);

}  // namespace cohort
