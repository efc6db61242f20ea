"""The patients' table of a data set made with `cohort generate --population FILE` (long layout).

    patients  surgery, profile, age, sex (F, M), height (cm), weight (kg), bmi, asa (1 to 4), then one
              column per chronic treatment of the population file (1 taken, 0 not)

`cohort_data.load` returns it with the core tables (None for a data set without a population file),
and with `join_patients=True` joins its columns to `profiles` (same keys, one row each).
"""

from typing import Optional

import pandas as pd

from . import part_tables

KEYS = {"surgery": "int64", "profile": "int64"}
FILE = "patients.csv"
FIXED = {**KEYS, "age": "int64", "sex": "string", "height": "int64", "weight": "float64", "bmi": "float64",
         "asa": "int64"}


def has_patients(manifest: dict) -> bool:
    """Whether the data set was made with a population file (its digest among the inputs)."""
    return "population" in manifest.get("inputs", {})


def read_part(part_folder: str) -> pd.DataFrame:
    path = part_tables.part_file(part_folder, FILE)
    header = list(pd.read_csv(path, nrows=0).columns)
    types = {**FIXED, **{name: "int64" for name in header[len(FIXED):]}}
    frame = pd.read_csv(path, dtype=types, keep_default_na=False)
    if list(frame.columns)[:len(FIXED)] != list(FIXED):
        raise ValueError(f"{path}: columns {','.join(frame.columns)}; expected {','.join(FIXED)} then the treatments")
    return frame


def load_parts(folder: str, manifest: dict, parts: list, wanted: Optional[list]) -> Optional[pd.DataFrame]:
    """The patients of `parts` (only those of the `wanted` surgeries when given), or None."""
    if not has_patients(manifest):
        return None
    return part_tables.concat_parts(folder, parts, wanted, read_part, FIXED)


def treatments(patients: pd.DataFrame) -> list:
    """The treatment columns of a patients frame."""
    return list(patients.columns[len(FIXED):])


def join(profiles: pd.DataFrame, patients: pd.DataFrame) -> pd.DataFrame:
    """`profiles` with the columns of its patients (every profile has one)."""
    return profiles.merge(patients, on=list(KEYS), how="left", validate="one_to_one")
