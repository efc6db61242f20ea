"""The rows of a layer's table over the parts of a data set, shared by the loaders of the layers'
tables (patients_data.py, physiology_data.py). It imports nothing of the package."""

import os
from typing import Callable, Optional

import pandas as pd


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
