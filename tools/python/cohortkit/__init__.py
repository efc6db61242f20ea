"""The Python side of the cohort data sets: the pandas loader, the realism report and the profile plot.

    import cohortkit
    data = cohortkit.load("DIR")          # a Dataset: surgeries, profiles, events, series (DataFrames)
    cohortkit.task("DIR", "TASK", "hypotension")   # windows, labels and splits by surgery (.npz)
    t = cohortkit.load_task("TASK")       # a Task: description, train, validation, test (arrays)

Commands: `python3 -m cohortkit.cohort_report DIR` (what `cohort report DIR` runs),
`python3 -m cohortkit.task_command NAME DIR --out TASK` (what `cohort task` runs) and
`python3 -m cohortkit.plot_profile DIR SURGERY PROFILE OUT.png`.
"""

from .cohort_data import Dataset, load, parameters, part_name, read_manifest
from .task_build import Task, load_task, task

__all__ = ["Dataset", "Task", "load", "load_task", "parameters", "part_name", "read_manifest", "task"]
__version__ = "1.0.0"
