#include "cli/install_layout.h"

#include <system_error>

#include "bdd/errors.h"

namespace cohort {

InstallLayout install_layout()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw bdd::Error::because("cannot find the program's own folder (/proc/self/exe): " + error.message());
    const std::filesystem::path root = executable.parent_path().parent_path();
    return {root / COHORT_SHARE_DIR / "data" / "hernia", root / COHORT_PYTHON_DIR};
}

}  // namespace cohort
