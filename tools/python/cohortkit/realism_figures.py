"""The figures of the realism report: their definitions, the constants of their rules, and the report's
table, incidences and distributions over the per-profile figures (profile_batch.py computes those).

Times are the files' seconds. A series is read as a monitor shows it: each sample holds its value
until the next one (the Time -1 row holds the begin values and is not a sample). Landmarks are the
first events whose names the reference file lists (`events` in docs/realism.json):

    anaesthesia window    from the hypnotic to the dressing
    twa_map, fc_twa       time-weighted mean of PAM, FC over that window (sample and hold)
    fc_change             fc_twa minus the FC begin value (bpm)
    map_nadir_10          lowest PAM sample in [hypnotic, hypnotic + 10 min]
    map_fall_10_pct       100 * (PAM begin - map_nadir_10) / PAM begin
    severe_pih            a sample of that window with PAM < 60, or PAM < 70 and PAM < 0.6 * begin
    map_below_65          map_nadir_10 < 65;  map_fall_30: map_nadir_10 < 0.7 * PAM begin
    lowest_pas, highest_fc  lowest PAS and highest FC sample in the anaesthesia window
    intubation_peak_map   highest PAM sample in (intubation, intubation + 5 min]
    intubation_fc_rise    highest FC sample in (intubation, intubation + 5 min] minus FC just before it
    sap_begin, dap_begin  the PAS and PAD begin values (pre-induction pressures)
    pih_sap_90_20         a PAS sample below 90 mmHg in [hypnotic, hypnotic + 20 min] (post-induction
                          hypotension as Südfeld et al. 2017 define it, without their norepinephrine criterion)
    sufentanil, no_opioid an event of that list (any opioid) before the intubation, or none
    response to an event  value at t + 5 min (the last sample at or before it) minus the value just
                          before t (the last sample before it); for every event of every profile
                          whose t + 5 min is within its series
    hypnotic_map_change_pct  that response of PAM to the hypnotic, in % of the value before it
    total_minutes         first to last event;  surgery_minutes: incision to dressing
    samples               the profile's samples (Time >= 0)
    map_outside           samples with PAM below PAD or above PAS
    pas_not_above         samples with PAS at or below PAD
    form_factor           mean over the samples with PAS > PAD of (PAM - PAD) / (PAS - PAD)

The further signals, where the data set has them (NaN or None otherwise):

    spo2_hypoxaemia       a run of SpO2 samples below 90 % held 2 min or more
    spo2_episodes         those runs;  spo2_episodes_ie: those that start from the hypnotic to the
                          incision (induction) or from the dressing on (emergence)
    feco2_rise_pct        100 * (FeCO2 30 min after the insufflation - FeCO2 just before it) / the latter
    fr_ventilated         time-weighted mean FR from 2 min after the start of ventilation to extubation
    temp_end              temp held at the dressing;  temp_end_below_36: below 36 degrees Celsius
    fehal_maintenance     time-weighted mean FeHAL from 15 min after the sevoflurane to its stop marker
    tof_extubation        TOF held at the extubation;  tof_extubation_below_90: below 90 %
"""

import math
from typing import Dict, List, NamedTuple, Optional

import numpy as np
import pandas as pd

from .report_stats import within

RESPONSE_DELAY = 300    # s: the change 5 minutes after an event
INDUCTION_WINDOW = 600  # s: post-induction hypotension within 10 minutes of the hypnotic
INTUBATION_WINDOW = 300  # s
PIH_WINDOW = 1200  # s: post-induction hypotension, SAP < 90 mmHg within 20 minutes of the hypnotic
PIH_SAP = 90  # mmHg
NAN = float("nan")


def first_time(times: np.ndarray, names: np.ndarray, wanted: List[str]) -> Optional[int]:
    hits = times[np.isin(names, wanted)]
    return int(hits.min()) if hits.size else None


class Profile(NamedTuple):
    """The rows of one profile as arrays: its events, its samples (Time >= 0) and its begin values."""
    event_times: np.ndarray
    event_names: np.ndarray
    t: np.ndarray
    values: Dict[str, np.ndarray]  # FC, PAS, PAM, PAD
    begin: Dict[str, float]


HYPOXAEMIA_SPO2 = 90      # %
HYPOXAEMIA_SECONDS = 120  # s
SIGNAL_WINDOWS = {"insufflation_rise": 1800, "ventilation_settled": 120, "sevoflurane_settled": 900}  # s
SIGNAL_COLUMNS = ["spo2_hypoxaemia", "spo2_episodes", "spo2_episodes_ie", "feco2_rise_pct", "fr_ventilated",
                  "temp_end", "temp_end_below_36", "fehal_maintenance", "tof_extubation", "tof_extubation_below_90"]


def distribution(moments, sampled) -> dict:
    """A distribution's figures: n, mean, SD, least and greatest value from `moments` (report_stats.Moments
    over every value), the 10 %, 50 % and 90 % points from the `sampled` values (`sampled`: how many)."""
    values = np.asarray([v for v in sampled if v is not None and not math.isnan(v)], dtype=float)
    quantiles = {"p10": None, "median": None, "p90": None}
    if values.size:
        quantiles = {"p10": float(np.percentile(values, 10)), "median": float(np.median(values)),
                     "p90": float(np.percentile(values, 90))}
    exact = moments.exact()
    return {"n": exact["n"], "mean": exact["mean"], "sd": exact["sd"], **quantiles, "min": exact["min"],
            "max": exact["max"], "sampled": int(values.size)}


INCIDENCES = {
    "map_below_65": "MAP below 65 mmHg within 10 min of the hypnotic",
    "map_fall_30": "MAP more than 30 % below its begin value within 10 min of the hypnotic",
    "severe_pih": "MAP < 60, or MAP < 70 with a fall > 40 %, within 10 min of the hypnotic",
    "highest_fc_above_100": "highest heart rate above 100 bpm (anaesthesia window)",
    "lowest_pas_below_100": "lowest systolic pressure below 100 mmHg (anaesthesia window)",
}


def numbers(values: pd.Series) -> np.ndarray:
    """A per-profile column as floats: a flag (True, False, None) as 1, 0 or NaN."""
    if values.dtype == object:
        return np.array([NAN if v is None else float(v) for v in values], dtype=float)
    return np.asarray(values, dtype=float)


def flags(profiles: pd.DataFrame) -> pd.DataFrame:
    """The per-profile figures as floats (numbers()), with the flags of the incidences that come from a
    threshold (highest_fc_above_100, lowest_pas_below_100)."""
    out = {column: numbers(profiles[column]) for column in profiles.columns}
    for column, source, above, threshold in (("highest_fc_above_100", "highest_fc", True, 100),
                                             ("lowest_pas_below_100", "lowest_pas", False, 100)):
        values = out[source]
        hit = values > threshold if above else values < threshold
        out[column] = np.where(np.isnan(values), NAN, hit.astype(float))
    return pd.DataFrame(out, index=profiles.index)


def incidences(stats) -> dict:
    """The incidences over every profile; `stats(column, subset)`: the Moments of a column of flags."""
    out = {}
    for key, label in INCIDENCES.items():
        counted = stats(key, None)
        count = int(round(counted.total))
        out[key] = {"label": label, "count": count, "n": counted.n,
                    "percent": 100 * count / counted.n if counted.n else None}
    return out


SUBSETS = {"sufentanil": "was given sufentanil before intubation",
           "no_opioid": "was given no opioid before intubation"}


def subset(profiles: pd.DataFrame, name: Optional[str]) -> pd.DataFrame:
    if name is None:
        return profiles
    return profiles[profiles[name].fillna(False).astype(bool)]


def ephedrine_changes(responses: pd.DataFrame, roles: Dict[str, List[str]]) -> list:
    """The MAP change 5 minutes after every ephedrine injection of `responses`."""
    return responses[responses.event.isin(roles["ephedrine"])].map_change.tolist()


def table_row(reference: dict, stats, ephedrine) -> dict:
    """One row of "this data set / published reference / source" with its verdict, over every profile:
    `stats(column, subset)` gives the Moments of a per-profile figure (flags as 1 or 0) over the
    profiles of a subset, `ephedrine` those of the MAP change after every ephedrine injection."""
    row = {key: reference.get(key) for key in ("id", "label", "unit", "reference", "low", "high", "range_basis",
                                               "source", "limit", "digits")}
    figure, chosen = reference["figure"], reference.get("subset")
    if reference["statistic"] == "sample_percent":
        # `figure` counts samples per profile, out of its `of` samples.
        total = int(round(stats(reference["of"], chosen).total))
        row.update(value=100 * stats(figure, chosen).total / total if total else None, n=total)
    else:
        values = ephedrine if figure == "ephedrine_map_change" else stats(figure, chosen)
        if reference["statistic"] == "percent":
            row.update(value=100 * values.total / values.n if values.n else None, n=values.n)
        else:
            row.update(value=values.mean if values.n else None, n=values.n)
    if reference.get("not_comparable"):
        row.update(verdict="not comparable", reason=reference["not_comparable"])
    elif row["value"] is None:
        what = SUBSETS.get(reference.get("subset"), "with this figure")
        row.update(verdict="not comparable", reason=f"no profile of this data set {what}")
    else:
        inside = within(row["value"], reference["low"], reference["high"])
        row.update(verdict="inside" if inside else "outside", reason=None)
    return row
