"""A part's files and a layer's table over the parts of a data set, shared by the loaders (cohort_data.py
and the layers' patients_data.py, physiology_data.py, clinician_data.py, monitor_data.py). It imports
nothing of the package."""

import os
from typing import Callable, Optional

import pandas as pd


def part_file(part_folder: str, file_name: str) -> str:
    """The path of a part's file, which must be there."""
    path = os.path.join(part_folder, file_name)
    if not os.path.exists(path):
        raise FileNotFoundError(f"{path}: missing (is the data set complete? `cohort verify` tells)")
    return path


def concat_parts(folder: str, parts: list, wanted: Optional[list], read_part: Callable[[str], pd.DataFrame],
                 keys: dict) -> pd.DataFrame:
    """The rows that `read_part` reads in each of `parts` (only those of the `wanted` surgeries when given),
    one frame; with no part, an empty frame of the `keys` columns and types."""
    frames = []
    for index in parts:
        frame = read_part(os.path.join(folder, f"part-{index:05d}"))
        frames.append(frame if wanted is None else frame[frame["surgery"].isin(wanted)])
    if not frames:
        return pd.DataFrame({c: pd.Series(dtype=t) for c, t in keys.items()})
    return pd.concat(frames, ignore_index=True)
