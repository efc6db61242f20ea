"""The monitor's tables of a data set made with `cohort generate --monitor FILE` (long layout).

    monitor           surgery, profile, Time, then P (the value shown, NaN where none) and P_label
                      (ok, missing or an artefact's kind) for each monitored parameter P
    monitor_profiles  surgery, profile, bp_source (arterial, cuff), cuff_cycle_s, cuff_phase_s
                      (empty for an arterial line), start, end (the monitoring window, s)
    episodes          surgery, profile, start, end, source (true, monitor)

`cohort_data.load` returns them with the core tables (None for a data set without a monitor).
"""

import os
from typing import NamedTuple, Optional

import pandas as pd

from . import part_tables

KEYS = {"surgery": "int64", "profile": "int64"}
FILES = {"monitor": "monitor.csv.gz", "monitor_profiles": "monitor_profiles.csv", "episodes": "episodes.csv.gz"}
FIXED_TYPES = {
    "monitor_profiles": {**KEYS, "bp_source": "string", "cuff_cycle_s": "Int64", "cuff_phase_s": "Int64",
                         "start": "int64", "end": "int64"},
    "episodes": {**KEYS, "start": "int64", "end": "int64", "source": "string"},
}


class MonitorFrames(NamedTuple):
    monitor: pd.DataFrame
    monitor_profiles: pd.DataFrame
    episodes: pd.DataFrame


def on_display(monitor: pd.DataFrame, columns: list) -> pd.DataFrame:
    """What the monitor has on display at each of its rows: in each profile, the value of each column
    last shown at or before the row (NaN before the first)."""
    return monitor.groupby(["surgery", "profile"], sort=False)[columns].ffill()


def has_monitor(manifest: dict) -> bool:
    """Whether the data set was made with a monitor file (its digest among the inputs)."""
    return "monitor" in manifest.get("inputs", {})


def monitor_types(header: list) -> dict:
    """The types of monitor.csv.gz's columns from its header."""
    types = {**KEYS, "Time": "int64"}
    for name in header[3:]:
        types[name] = "string" if name.endswith("_label") else "float64"
    return types


def read_monitor_chunks(part_folder: str, rows: int, values: tuple):
    """monitor.csv.gz of a part as DataFrames of at most `rows` rows each: the keys, Time, the shown
    values of the parameters `values` and every label (as categories)."""
    path = table_path(part_folder, "monitor")
    types = monitor_types(list(pd.read_csv(path, nrows=0).columns))
    chosen = {c: ("category" if t == "string" else t) for c, t in types.items()
              if c in KEYS or c == "Time" or c in values or c.endswith("_label")}
    return pd.read_csv(path, dtype=chosen, usecols=list(chosen), chunksize=rows)


def table_path(part_folder: str, table: str) -> str:
    return part_tables.part_file(part_folder, FILES[table])


def read_part(part_folder: str, table: str) -> pd.DataFrame:
    path = table_path(part_folder, table)
    if table == "monitor":
        types = monitor_types(list(pd.read_csv(path, nrows=0).columns))
    else:
        types = FIXED_TYPES[table]
    frame = pd.read_csv(path, dtype=types)
    if list(frame.columns) != list(types):
        raise ValueError(f"{path}: columns {','.join(frame.columns)}; expected {','.join(types)}")
    return frame


def load_parts(folder: str, manifest: dict, parts: list, wanted: Optional[list]) -> Optional[MonitorFrames]:
    """The monitor's tables of `parts` (only the rows of the `wanted` surgeries when given), or None."""
    if not has_monitor(manifest):
        return None
    frames = {table: [] for table in FILES}
    for index in parts:
        part_folder = os.path.join(folder, f"part-{index:05d}")
        for table in FILES:
            frame = read_part(part_folder, table)
            if wanted is not None:
                frame = frame[frame["surgery"].isin(wanted)]
            frames[table].append(frame)
    joined = {}
    for table, pieces in frames.items():
        if pieces:
            joined[table] = pd.concat(pieces, ignore_index=True)
        else:
            types = FIXED_TYPES.get(table, {**KEYS, "Time": "int64"})
            joined[table] = pd.DataFrame({c: pd.Series(dtype=t) for c, t in types.items()})
    return MonitorFrames(**joined)
