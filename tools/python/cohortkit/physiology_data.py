"""The physiology table of a data set made with `cohort generate --physiology FILE` (long layout).

    physiology  surgery, profile, then what the layer drew for the profile's body: one
                sensitivity_<class> per class of the file, tone, pressure_drift_sd (mmHg),
                heart_rate_drift_sd (bpm), baroreflex_gain (bpm/mmHg, before depression),
                block_c50_factor, block_half_life_factor

`cohort_data.load` returns it with the core tables (None for a data set without a physiology file).
"""

from typing import Optional

import pandas as pd

from . import part_tables

KEYS = {"surgery": "int64", "profile": "int64"}
FILE = "physiology.csv"


def has_physiology(manifest: dict) -> bool:
    """Whether the data set was made with a physiology file (its digest among the inputs)."""
    return "physiology" in manifest.get("inputs", {})


def read_part(part_folder: str) -> pd.DataFrame:
    path = part_tables.part_file(part_folder, FILE)
    header = list(pd.read_csv(path, nrows=0).columns)
    if header[:2] != list(KEYS):
        raise ValueError(f"{path}: columns {','.join(header)}; expected surgery,profile then the body's traits")
    return pd.read_csv(path, dtype={**KEYS, **{name: "float64" for name in header[2:]}})


def load_parts(folder: str, manifest: dict, parts: list, wanted: Optional[list]) -> Optional[pd.DataFrame]:
    """The physiology rows of `parts` (only those of the `wanted` surgeries when given), or None."""
    if not has_physiology(manifest):
        return None
    return part_tables.concat_parts(folder, parts, wanted, read_part, KEYS)
