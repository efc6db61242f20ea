"""The report's "physiology" section, for a data set made with a physiology file: how the true values
vary and regulate (physiology_figures.py) on the profiles of the report's raw sample, against the rows
"physiology" of docs/realism.json; with a monitor, the same figures on the values as it shows them. The
rows of those profiles are the ones the report keeps while it reads the parts (cohort_report.CoreState.raw,
monitor_report.raw_shown): the section reads nothing more."""

import math
from typing import Optional

import numpy as np
import pandas as pd

from . import html_parts
from . import monitor_data
from . import physiology_figures
from .report_stats import within

# The parameters the figures read.
SHOWN = ["FC", "PAS", "PAM", "TOF"]


def rows_of(summary: dict, references: list) -> list:
    """Each reference with its figure from `summary` and its verdict."""
    rows = []
    for reference in references:
        value = summary.get(reference["figure"])
        if value is not None and reference["unit"].startswith("% of"):
            value = 100.0 * value
        known = value is not None and not math.isnan(value)
        low, high = reference.get("low"), reference.get("high")
        inside = known and within(value, low, high)
        rows.append({**reference, "value": value if known else None,
                     "verdict": ("inside" if inside else "outside") if known else "not comparable"})
    return rows


def shown_series(monitor: pd.DataFrame) -> Optional[pd.DataFrame]:
    """The values as the monitor shows them, as series: at each sample of the monitoring window the
    value last shown at or before it (NaN before the first), artefacts included; None when a
    parameter the figures read is not monitored."""
    if any(p not in monitor.columns for p in SHOWN):
        return None
    shown = monitor[["surgery", "profile", "Time", *SHOWN]].copy()
    shown[SHOWN] = monitor_data.on_display(shown, SHOWN)
    return shown


def section(raw: dict, period: int, references: list, shown: Optional[pd.DataFrame] = None) -> dict:
    """The rows (each with the figure, its verdict and the profiles it is over); with `shown` (the monitor's
    rows of the same profiles), also `shown_rows`: the same figures on the values as the monitor shows them.
    `raw`: the report's raw sample, realism_figures.Profile by (surgery, profile), as the report kept it
    while reading."""
    series, events = sample_tables(raw)
    figures = physiology_figures.profile_figures(series, events, period)
    summary = physiology_figures.summary(figures)
    result = {"profiles": summary["profiles"], "recovery_profiles": summary["recovery_profiles"],
              "rows": rows_of(summary, references),
              "arv_map": figures.arv_map.tolist(), "hr_map_change_r": figures.hr_map_change_r.tolist()}
    displayed = shown_series(shown) if shown is not None else None
    if displayed is not None:
        result["shown_rows"] = rows_of(
            physiology_figures.summary(physiology_figures.profile_figures(displayed, events, period)), references)
    return result


def sample_tables(raw: dict) -> tuple:
    """The samples (Time >= 0) and the events of the raw sample's profiles as the series and events
    tables of a loaded data set, in key order."""
    keys = sorted(raw)
    profiles = [raw[k] for k in keys]

    def keyed(lengths):
        return {"surgery": np.repeat([k[0] for k in keys], lengths).astype(np.int64),
                "profile": np.repeat([k[1] for k in keys], lengths).astype(np.int64)}
    names = list(profiles[0].values) if profiles else []
    series = pd.DataFrame({**keyed([p.t.size for p in profiles]),
                           "Time": np.concatenate([p.t for p in profiles] or [[]]).astype(np.int64),
                           **{n: np.concatenate([p.values[n] for p in profiles]) for n in names}})
    events = pd.DataFrame({**keyed([p.event_times.size for p in profiles]),
                           "Time": np.concatenate([p.event_times for p in profiles] or [[]]).astype(np.int64),
                           "Event": np.concatenate([p.event_names for p in profiles] or [[]]).astype(object)})
    return series, events


def figures(physiology: dict) -> tuple:
    """The figures' entries (for the report's list) and their PNG images by id: the spread across
    profiles of the ARV of MAP (the published mean +- SD shaded) and of the correlation of heart-rate
    and MAP changes."""
    from . import report_charts
    count = physiology["profiles"]
    listed = [
        {"id": "physiology_arv_map", "title": "Average real variability of MAP across profiles (mmHg/min)",
         "caption": f"Per profile, intubation to extubation, 1-min values, over the {count} profiles of the raw "
                    "sample. Shaded: 2.5 +- 1.3 mmHg/min (mean +- SD, Mascha et al. 2015).",
         "profiles": "raw sample"},
        {"id": "physiology_hr_map_r", "title": "Correlation of 1-min changes of heart rate and MAP across profiles",
         "caption": f"Per profile, intubation to extubation, over the {count} profiles of the raw sample: "
                    "negative where the baroreflex leads.",
         "profiles": "raw sample"},
    ]
    images = {
        "physiology_arv_map": report_charts.histogram(physiology["arv_map"], "ARV of MAP (mmHg/min)", (1.2, 3.8),
                                                      "published mean +- SD"),
        "physiology_hr_map_r": report_charts.histogram(physiology["hr_map_change_r"],
                                                       "correlation of 1-min HR and MAP changes", lines=((0, "0"),)),
    }
    return listed, images


def html_section(report: dict) -> str:
    """The section of the page ("" without a physiology file)."""
    physiology = report.get("physiology")
    if not physiology:
        return ""
    return (f"<h2>Physiology</h2><p class=note>How the true values vary and regulate (the physiology file, "
            f"docs/physiology.md), between intubation and extubation, over the {physiology['profiles']} profiles "
            f"of the report's raw sample ({physiology['recovery_profiles']} with a spontaneous recovery of the "
            f"train-of-four from 25 to 90 %).</p>"
            f"{html_parts.reference_table(physiology['rows'], 2)}{shown_table(physiology)}")


def shown_table(physiology: dict) -> str:
    """The same figures on the values as the monitor shows them ("" without a monitor)."""
    if "shown_rows" not in physiology:
        return ""
    return ("<p class=note>The same figures on the values as the monitor shows them: at each sample the value "
            "last shown (a cuff's reading holds until the next one), artefacts included.</p>"
            + html_parts.reference_table(physiology["shown_rows"], 2, value_header="as shown"))
