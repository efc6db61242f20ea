"""The report's per-profile figures and responses defined one profile at a time, plainly: the reference
the report's batch code (cohortkit/profile_batch.py) must match to the bit. The figures' definitions
are those of cohortkit/realism_figures.py's docstring; the constants of their rules are its own.
"""

import math
from typing import Dict, List, Optional

import numpy as np
import pandas as pd

from cohortkit import report_sample
from cohortkit.realism_figures import (HYPOXAEMIA_SECONDS, HYPOXAEMIA_SPO2, INDUCTION_WINDOW, INTUBATION_WINDOW, NAN,
                                       PIH_SAP, PIH_WINDOW, RESPONSE_DELAY, SIGNAL_COLUMNS, SIGNAL_WINDOWS, Profile,
                                       first_time)


def held_index(t: np.ndarray, x: float, strictly_before: bool = False) -> int:
    """Index of the sample that holds at time x (the last at or before x; before x when strict), -1 if none."""
    return int(np.searchsorted(t, x, side="left" if strictly_before else "right")) - 1


def time_weighted_mean(t: np.ndarray, v: np.ndarray, a: float, b: float) -> float:
    """Mean over [a, b] of the sample-and-hold curve of (t, v)."""
    if b <= a or held_index(t, a) < 0:
        return NAN
    starts = np.concatenate(([a], t[(t > a) & (t < b)]))
    values = v[np.searchsorted(t, starts, side="right") - 1]
    durations = np.diff(np.concatenate((starts, [b])))
    return float(np.sum(values * durations) / (b - a))


def window(t: np.ndarray, v: np.ndarray, a: float, b: float, closed_left: bool = True) -> np.ndarray:
    inside = ((t >= a) if closed_left else (t > a)) & (t <= b)
    return v[inside]


def extreme(values: np.ndarray, pick) -> float:
    return float(pick(values)) if values.size else NAN


def change_after(t: np.ndarray, v: np.ndarray, at: float) -> Optional[float]:
    """v 5 minutes after `at` minus v just before it, or None outside the series."""
    before = held_index(t, at, strictly_before=True)
    if before < 0 or at + RESPONSE_DELAY > t[-1]:
        return None
    return float(v[held_index(t, at + RESPONSE_DELAY)] - v[before])


def profile_figures(profile: Profile, roles: Dict[str, List[str]]) -> dict:
    """The figures of one profile."""
    ev_t, ev_n, t = profile.event_times, profile.event_names, profile.t
    pam, fc, pas, pad = (profile.values[c] for c in ("PAM", "FC", "PAS", "PAD"))

    hypnotic = first_time(ev_t, ev_n, roles["hypnotic"])
    intubation = first_time(ev_t, ev_n, roles["intubation"])
    incision = first_time(ev_t, ev_n, roles["incision"])
    dressing = first_time(ev_t, ev_n, roles["dressing"])
    out = {
        "map_begin": profile.begin["PAM"], "fc_begin": profile.begin["FC"], "sap_begin": profile.begin["PAS"], "dap_begin": profile.begin["PAD"],
        "pih_sap_90_20": None, "intubation_fc_rise": NAN,
        "twa_map": NAN, "fc_twa": NAN, "fc_change": NAN, "map_nadir_10": NAN, "map_fall_10_pct": NAN,
        "severe_pih": None, "map_below_65": None, "map_fall_30": None,
        "lowest_pas": NAN, "highest_fc": NAN, "intubation_peak_map": NAN, "hypnotic_map_change_pct": NAN,
        "total_minutes": (ev_t.max() - ev_t.min()) / 60 if ev_t.size else NAN,
        "surgery_minutes": (dressing - incision) / 60 if incision is not None and dressing is not None else NAN,
        "sufentanil": None, "no_opioid": None,
        **pressure_coherence(pas, pam, pad),
        **signal_figures(profile, roles),
    }
    if hypnotic is not None and t.size:
        nadir_window = window(t, pam, hypnotic, hypnotic + INDUCTION_WINDOW)
        if nadir_window.size:
            nadir = float(nadir_window.min())
            out["map_nadir_10"] = nadir
            out["map_fall_10_pct"] = 100 * (out["map_begin"] - nadir) / out["map_begin"]
            out["map_below_65"] = nadir < 65
            out["map_fall_30"] = nadir < 0.7 * out["map_begin"]
            out["severe_pih"] = bool(np.any((nadir_window < 60) |
                                            ((nadir_window < 70) & (nadir_window < 0.6 * out["map_begin"]))))
        pih_window = window(t, pas, hypnotic, hypnotic + PIH_WINDOW)
        if pih_window.size:
            out["pih_sap_90_20"] = bool(np.any(pih_window < PIH_SAP))
        change = change_after(t, pam, hypnotic)
        if change is not None:
            out["hypnotic_map_change_pct"] = 100 * change / pam[held_index(t, hypnotic, strictly_before=True)]
        if dressing is not None:
            out["twa_map"] = time_weighted_mean(t, pam, hypnotic, dressing)
            out["fc_twa"] = time_weighted_mean(t, fc, hypnotic, dressing)
            out["fc_change"] = out["fc_twa"] - out["fc_begin"]
            out["lowest_pas"] = extreme(window(t, pas, hypnotic, dressing), np.min)
            out["highest_fc"] = extreme(window(t, fc, hypnotic, dressing), np.max)
    if intubation is not None:
        out["intubation_peak_map"] = extreme(window(t, pam, intubation, intubation + INTUBATION_WINDOW, False), np.max)
        before = held_index(t, intubation, strictly_before=True)
        if before >= 0:
            out["intubation_fc_rise"] = extreme(window(t, fc, intubation, intubation + INTUBATION_WINDOW, False),
                                                np.max) - fc[before]
        given = ev_n[ev_t < intubation]
        out["sufentanil"] = bool(np.isin(given, roles["sufentanil"]).any())
        out["no_opioid"] = not np.isin(given, roles["opioids"]).any()
    return out


def pressure_coherence(pas: np.ndarray, pam: np.ndarray, pad: np.ndarray) -> dict:
    """How the three pressures of one profile's samples sit together."""
    pulse = pas - pad
    above = pulse > 0
    factors = (pam[above] - pad[above]) / pulse[above]
    return {"samples": int(pas.size), "map_outside": int(np.sum((pam < pad) | (pam > pas))),
            "pas_not_above": int(np.sum(~above)), "form_factor": float(factors.mean()) if factors.size else NAN}

def low_runs(t: np.ndarray, v: np.ndarray, threshold: float, seconds: float) -> List[float]:
    """Start times of the runs of samples below `threshold` held `seconds` or more (until the next
    sample at or above it, or the last sample)."""
    below = v < threshold
    starts = np.flatnonzero(below & ~np.concatenate(([False], below[:-1])))
    lasts = np.flatnonzero(below & ~np.concatenate((below[1:], [False])))
    return [float(t[s]) for s, e in zip(starts, lasts)
            if (t[e + 1] if e + 1 < t.size else t[e]) - t[s] >= seconds]


def held_value(t: np.ndarray, v: np.ndarray, x: Optional[float], strictly_before: bool = False) -> float:
    if x is None:
        return NAN
    i = held_index(t, x, strictly_before)
    return float(v[i]) if i >= 0 else NAN


def signal_figures(profile: Profile, roles: Dict[str, List[str]]) -> dict:
    """The figures of the further signals of one profile; NaN (None for flags) where a signal or an
    event is missing."""
    ev_t, ev_n, t, values = profile.event_times, profile.event_names, profile.t, profile.values
    at = {role: first_time(ev_t, ev_n, roles.get(role, [])) for role in
          ("hypnotic", "incision", "dressing", "insufflation", "ventilation", "extubation", "sevoflurane",
           "sevoflurane_stop")}
    out = {column: NAN for column in SIGNAL_COLUMNS}
    out.update(spo2_hypoxaemia=None, temp_end_below_36=None, tof_extubation_below_90=None)
    if not t.size:
        return out
    if "SpO2" in values:
        episodes = low_runs(t, values["SpO2"], HYPOXAEMIA_SPO2, HYPOXAEMIA_SECONDS)
        out.update(spo2_hypoxaemia=bool(episodes), spo2_episodes=len(episodes))
        if None not in (at["hypnotic"], at["incision"], at["dressing"]):
            out["spo2_episodes_ie"] = sum(at["hypnotic"] <= s < at["incision"] or s >= at["dressing"] for s in episodes)
    if "FeCO2" in values and at["insufflation"] is not None:
        later = at["insufflation"] + SIGNAL_WINDOWS["insufflation_rise"]
        before = held_value(t, values["FeCO2"], at["insufflation"], strictly_before=True)
        if later <= t[-1]:
            out["feco2_rise_pct"] = 100 * (held_value(t, values["FeCO2"], later) - before) / before
    if "FR" in values and None not in (at["ventilation"], at["extubation"]):
        out["fr_ventilated"] = time_weighted_mean(t, values["FR"], at["ventilation"] + SIGNAL_WINDOWS["ventilation_settled"],
                                                  at["extubation"])
    if "temp" in values and at["dressing"] is not None:
        out["temp_end"] = held_value(t, values["temp"], at["dressing"])
        out["temp_end_below_36"] = None if math.isnan(out["temp_end"]) else bool(out["temp_end"] < 36)
    if "FeHAL" in values and None not in (at["sevoflurane"], at["sevoflurane_stop"]):
        out["fehal_maintenance"] = time_weighted_mean(
            t, values["FeHAL"], at["sevoflurane"] + SIGNAL_WINDOWS["sevoflurane_settled"], at["sevoflurane_stop"])
    if "TOF" in values and at["extubation"] is not None:
        out["tof_extubation"] = held_value(t, values["TOF"], at["extubation"])
        out["tof_extubation_below_90"] = None if math.isnan(out["tof_extubation"]) else bool(out["tof_extubation"] < 90)
    return out


def profile_responses(profile: Profile) -> List[tuple]:
    """(event name, MAP change, FC change) 5 minutes after each event of one profile."""
    t, pam, fc = profile.t, profile.values["PAM"], profile.values["FC"]
    rows = []
    if not t.size:
        return rows
    for time, name in zip(profile.event_times, profile.event_names):
        map_change = change_after(t, pam, time)
        if map_change is not None:
            rows.append((name, map_change, change_after(t, fc, time)))
    return rows


def runs(keys: np.ndarray) -> dict:
    """{key: (start, end)} of the runs of equal keys (rows come grouped by surgery and profile)."""
    if not keys.size:
        return {}
    starts = np.concatenate(([0], np.flatnonzero(keys[1:] != keys[:-1]) + 1))
    ends = np.concatenate((starts[1:], [keys.size]))
    return {int(keys[s]): (int(s), int(e)) for s, e in zip(starts, ends)}


def split_profiles(series: pd.DataFrame, events: pd.DataFrame):
    """(surgery, profile), Profile for every profile of the series and events rows, in their order."""
    series_keys = report_sample.key(series.surgery.to_numpy(), series.profile.to_numpy())
    event_runs = runs(report_sample.key(events.surgery.to_numpy(), events.profile.to_numpy()))
    time = series.Time.to_numpy()
    columns = {name: series[name].to_numpy(dtype=float) for name in series.columns[3:]}
    event_times = events.Time.to_numpy()
    event_names = events.Event.to_numpy(dtype=object)
    for key, (start, end) in runs(series_keys).items():
        rows = slice(start, end)
        samples = time[rows] >= 0
        pair = (key >> 32, key & 0xFFFFFFFF)
        if samples.all():
            raise ValueError(f"surgery {pair[0]}, profile {pair[1]}: no begin row (Time -1) in its series")
        begin_row = start + int(np.argmin(samples))
        e_start, e_end = event_runs.get(key, (0, 0))
        yield pair, Profile(
            event_times=event_times[e_start:e_end], event_names=event_names[e_start:e_end],
            t=time[rows][samples].astype(float), values={n: v[rows][samples] for n, v in columns.items()},
            begin={n: float(v[begin_row]) for n, v in columns.items()})
