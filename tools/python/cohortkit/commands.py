"""The entry points of the package's commands (pyproject.toml): each runs its module's main."""

import sys


def report() -> int:
    from . import cohort_report
    return cohort_report.main(sys.argv)


def plot() -> int:
    from . import plot_profile
    return plot_profile.main(sys.argv)


def task() -> int:
    from . import task_command
    return task_command.main(sys.argv)
