"""The per-profile figures of the realism report (their definitions: realism_figures.py) for a whole
batch of profiles at once, with numpy.

This module computes each figure, to the bit as a plain computation on one profile at a time gives it
(tests/python/per_profile_figures.py, which python.profile_batch checks it against), for every
profile of a batch in a few array operations, so the report's cost per profile is that of some array
elements, not of Python calls. Where a figure is a sum of floats (a time-weighted mean, the form
factor), it is numpy's own sum over each profile's values in their order (segment_sums), as the
per-profile definition sums them.

A batch's profiles are numbered 0..n-1 in their order; the samples (Time >= 0) of profile i are the
rows start[i]:end[i] of the flat sample arrays, in time order. A time x of profile i is looked up
among its own samples by searching i * 2^40 + x in the samples' codes (profile * 2^40 + time), which
are sorted.
"""

from typing import Dict, List

import numpy as np
import pandas as pd

from . import realism_figures as rf
from .report_sample import key

SHIFT = np.int64(1 << 40)  # a profile's times stay within +- 2^39 s
NAN = rf.NAN


def ranges(first: np.ndarray, last: np.ndarray) -> np.ndarray:
    """The indices first[0]..last[0]-1, first[1]..last[1]-1, ... one after the other."""
    lengths = np.maximum(last - first, 0)
    steps = np.arange(int(lengths.sum())) - np.repeat(np.cumsum(lengths) - lengths, lengths)
    return np.repeat(first, lengths) + steps


def segment_sums(values: np.ndarray, first: np.ndarray, last: np.ndarray) -> np.ndarray:
    """numpy.sum(values[first:last]) for each pair, to the bit (0 where empty): the segments of one
    length are summed as the rows of a matrix, each of which numpy sums as it sums a row alone."""
    out = np.zeros(first.size)
    lengths = last - first
    for length in np.unique(lengths[lengths > 0]):
        chosen = np.flatnonzero(lengths == length)
        out[chosen] = values[first[chosen, None] + np.arange(length)].sum(axis=1)
    return out


def reduce_rows(ufunc, values: np.ndarray, first: np.ndarray, last: np.ndarray) -> np.ndarray:
    """ufunc's reduction (minimum, maximum) of values[first:last] for each pair, NaN where empty."""
    out = np.full(first.size, NAN)
    full = last > first
    if full.any():
        bounds = np.ravel([first[full], last[full]], order="F")
        out[full] = ufunc.reduceat(np.append(values, 0.0), bounds)[::2]
    return out


def count_rows(flags: np.ndarray, first: np.ndarray, last: np.ndarray) -> np.ndarray:
    """How many of flags[first:last] are set, for each pair."""
    counted = np.concatenate(([0], np.cumsum(flags)))
    return counted[last] - counted[first]


def take(values: np.ndarray, index: np.ndarray) -> np.ndarray:
    """values[index], NaN where index is -1."""
    if not values.size:
        return np.full(index.size, NAN)
    return np.where(index >= 0, values[np.maximum(index, 0)], NAN)


def flag_column(hit: np.ndarray, known: np.ndarray):
    """A yes-no figure as a column of the per-profile records: bool when every profile has one, else
    objects True, False and None."""
    if known.all():
        return hit.astype(bool)
    out = np.full(hit.size, None, dtype=object)
    out[known] = [bool(h) for h in hit[known]]
    return out


def count_column(counts: np.ndarray, known: np.ndarray) -> np.ndarray:
    """A count as a column of the per-profile records: integers when every profile has one, else floats
    with NaN."""
    return counts.astype(np.int64) if known.all() else np.where(known, counts, NAN)


class Profiles:
    """The profiles of a batch's series and events rows (grouped by profile, in key order) as flat arrays."""

    def __init__(self, series: pd.DataFrame, events: pd.DataFrame):
        keys = key(series.surgery.to_numpy(), series.profile.to_numpy())
        run_starts = np.flatnonzero(np.concatenate(([True], keys[1:] != keys[:-1])))[:keys.size]
        run_ends = np.append(run_starts[1:], keys.size)[:run_starts.size]
        self.keys, self.n = keys[run_starts], int(run_starts.size)
        time = series.Time.to_numpy()
        samples = time >= 0
        not_samples = np.concatenate(([0], np.cumsum(~samples)))
        missing = not_samples[run_ends] == not_samples[run_starts]
        if missing.any():
            first = int(self.keys[np.argmax(missing)])
            raise ValueError(f"surgery {first >> 32}, profile {first & 0xFFFFFFFF}: no begin row (Time -1) in its series")
        begin_rows = np.flatnonzero(~samples)[not_samples[run_starts]]  # each profile's first row with Time < 0
        counted = np.concatenate(([0], np.cumsum(samples)))
        self.start, self.end = counted[run_starts], counted[run_ends]
        self.owner = np.repeat(np.arange(self.n), self.end - self.start)  # the profile of each sample
        self.t = time[samples]
        self.codes = self.owner * SHIFT + self.t
        self.last_time = take(self.t.astype(float), np.where(self.end > self.start, self.end - 1, -1))
        columns = {name: series[name].to_numpy(dtype=float) for name in series.columns[3:]}
        self.values = {name: v[samples] for name, v in columns.items()}
        self.begin = {name: v[begin_rows] for name, v in columns.items()}
        # The events of the series' profiles, in their order.
        event_keys = key(events.surgery.to_numpy(), events.profile.to_numpy())
        found = np.searchsorted(self.keys, event_keys).clip(0, max(self.n - 1, 0))
        kept = (self.keys[found] == event_keys) if self.n else np.zeros(event_keys.size, dtype=bool)
        self.event_owner = found[kept]
        self.event_times = events.Time.to_numpy()[kept]
        self.event_names = events.Event.to_numpy(dtype=object)[kept]

    def named(self, names: List[str]) -> np.ndarray:
        """Which events are one of `names`."""
        return pd.Series(self.event_names, dtype=object).isin(list(names)).to_numpy()

    def first(self, names: List[str]) -> np.ndarray:
        """Each profile's first time of an event of `names` (realism_figures.first_time), NaN for none."""
        hit = self.named(names)
        out = np.full(self.n, np.inf)
        np.minimum.at(out, self.event_owner[hit], self.event_times[hit].astype(float))
        return np.where(np.isinf(out), NAN, out)

    def search(self, x: np.ndarray, side: str, owners=None) -> np.ndarray:
        """numpy.searchsorted of x among the samples of its profile (each profile's, or `owners`'), as a
        flat index; x NaN gives a meaningless index."""
        owners = np.arange(self.n) if owners is None else owners
        return np.searchsorted(self.codes, owners * SHIFT + np.nan_to_num(x).astype(np.int64), side=side)

    def held(self, x: np.ndarray, strictly_before: bool = False, owners=None) -> np.ndarray:
        """The flat index of the sample that holds at x (the last at or before x; before x when strict), -1
        if none."""
        owners = np.arange(self.n) if owners is None else owners
        index = self.search(x, "left" if strictly_before else "right", owners) - 1
        return np.where(~np.isnan(x) & (index >= self.start[owners]), index, -1)

    def window(self, low: np.ndarray, high: np.ndarray, closed_left: bool = True) -> tuple:
        """The flat rows [first, last) of each profile's samples in [low, high] ((low, high] when open);
        empty where low or high is NaN."""
        first = self.search(low, "left" if closed_left else "right")
        last = np.maximum(self.search(high, "right"), first)
        known = ~np.isnan(low) & ~np.isnan(high)
        return np.where(known, first, 0), np.where(known, last, 0)

    def change_after(self, v: np.ndarray, at: np.ndarray, owners=None) -> tuple:
        """For each x of `at`, v 5 minutes after x minus v just before it (NaN outside the series),
        whether there is one, and the index of the sample before x."""
        owners = np.arange(self.n) if owners is None else owners
        before = self.held(at, True, owners)
        after = self.held(at + rf.RESPONSE_DELAY, False, owners)
        inside = (before >= 0) & (at + rf.RESPONSE_DELAY <= self.last_time[owners])
        return np.where(inside, take(v, after) - take(v, before), NAN), inside, before

    def time_weighted_means(self, v: np.ndarray, a: np.ndarray, b: np.ndarray) -> np.ndarray:
        """The mean of each profile's sample-and-hold curve of v over [a, b], NaN where a or b is NaN."""
        usable = ~np.isnan(a) & ~np.isnan(b)
        usable[usable] = b[usable] > a[usable]
        usable &= self.held(np.where(usable, a, NAN)) >= 0
        if not usable.any():
            return np.full(self.n, NAN)
        # Each profile's pieces: [a, t_1), [t_1, t_2) ... [t_k, b], t_1..t_k its samples inside (a, b);
        # a piece weighs the value held at its start.
        first = self.search(a, "right")[usable]
        last = np.maximum(self.search(b, "left")[usable], first)
        a, b = a[usable], b[usable]
        pieces = last - first + 1
        offset = np.concatenate(([0], np.cumsum(pieces)))
        inner = ranges(first, last)
        body = np.ones(offset[-1], dtype=bool)
        body[offset[:-1]] = False
        starts = np.empty(offset[-1])
        starts[~body] = a
        starts[body] = self.t[inner]
        held = np.empty(offset[-1])
        held[~body] = v[self.held(a, owners=np.flatnonzero(usable))]
        held[body] = v[np.searchsorted(self.codes, self.codes[inner], side="right") - 1]
        ends = np.empty(offset[-1])
        ends[:-1] = starts[1:]
        ends[offset[1:] - 1] = b
        out = np.full(self.n, NAN)
        out[usable] = segment_sums(held * (ends - starts), offset[:-1], offset[1:]) / (b - a)
        return out


def figures(p: Profiles, roles: Dict[str, List[str]]) -> Dict[str, np.ndarray]:
    """The figures of every profile of the batch, as {figure: column}."""
    values, begin = p.values, p.begin
    pam, fc, pas, pad = (values[c] for c in ("PAM", "FC", "PAS", "PAD"))
    hypnotic, intubation, incision, dressing = (p.first(roles[r]) for r in ("hypnotic", "intubation", "incision",
                                                                            "dressing"))
    out = {"map_begin": begin["PAM"], "fc_begin": begin["FC"], "sap_begin": begin["PAS"], "dap_begin": begin["PAD"]}
    earliest, latest = np.full(p.n, np.inf), np.full(p.n, -np.inf)
    np.minimum.at(earliest, p.event_owner, p.event_times.astype(float))
    np.maximum.at(latest, p.event_owner, p.event_times.astype(float))
    out["total_minutes"] = np.where(np.isinf(earliest), NAN, (latest - earliest) / 60)
    out["surgery_minutes"] = (dressing - incision) / 60

    # How the pressures sit together, over every sample.
    pulse = pas - pad
    above = pulse > 0
    out["samples"] = (p.end - p.start).astype(np.int64)
    out["map_outside"] = count_rows((pam < pad) | (pam > pas), p.start, p.end)
    out["pas_not_above"] = count_rows(~above, p.start, p.end)
    factors = (pam[above] - pad[above]) / pulse[above]
    counted = np.concatenate(([0], np.cumsum(above)))
    f_first, f_last = counted[p.start], counted[p.end]
    f_count = f_last - f_first
    out["form_factor"] = np.where(f_count > 0, segment_sums(factors, f_first, f_last) / np.maximum(f_count, 1), NAN)

    # After the hypnotic.
    hyp = np.where(p.end > p.start, hypnotic, NAN)
    first, last = p.window(hyp, hyp + rf.INDUCTION_WINDOW)
    found = last > first
    nadir = reduce_rows(np.minimum, pam, first, last)
    begin_pam = begin["PAM"]
    out["map_nadir_10"] = nadir
    out["map_fall_10_pct"] = np.where(found, 100 * (begin_pam - nadir) / begin_pam, NAN)
    out["map_below_65"] = flag_column(nadir < 65, found)
    out["map_fall_30"] = flag_column(nadir < 0.7 * begin_pam, found)
    sample_begin = np.repeat(begin_pam, p.end - p.start)
    severe = (pam < 60) | ((pam < 70) & (pam < 0.6 * sample_begin))
    out["severe_pih"] = flag_column(count_rows(severe, first, last) > 0, found)
    first, last = p.window(hyp, hyp + rf.PIH_WINDOW)
    out["pih_sap_90_20"] = flag_column(count_rows(pas < rf.PIH_SAP, first, last) > 0, last > first)
    change, inside, before = p.change_after(pam, hyp)
    out["hypnotic_map_change_pct"] = np.where(inside, 100 * change / take(pam, before), NAN)
    dressed = np.where(np.isnan(hyp), NAN, dressing)
    out["twa_map"] = p.time_weighted_means(pam, hyp, dressed)
    out["fc_twa"] = p.time_weighted_means(fc, hyp, dressed)
    out["fc_change"] = out["fc_twa"] - begin["FC"]
    first, last = p.window(hyp, dressed)
    out["lowest_pas"] = reduce_rows(np.minimum, pas, first, last)
    out["highest_fc"] = reduce_rows(np.maximum, fc, first, last)

    # Around the intubation.
    first, last = p.window(intubation, intubation + rf.INTUBATION_WINDOW, closed_left=False)
    out["intubation_peak_map"] = reduce_rows(np.maximum, pam, first, last)
    before = p.held(intubation, strictly_before=True)
    out["intubation_fc_rise"] = np.where(before >= 0, reduce_rows(np.maximum, fc, first, last) - take(fc, before), NAN)
    earlier = p.event_times < intubation[p.event_owner]
    known = ~np.isnan(intubation)
    given = {name: np.bincount(p.event_owner[p.named(roles[name]) & earlier], minlength=p.n) > 0
             for name in ("sufentanil", "opioids")}
    out["sufentanil"] = flag_column(given["sufentanil"], known)
    out["no_opioid"] = flag_column(~given["opioids"], known)
    out.update(signal_figures(p, roles))
    return out


def signal_figures(p: Profiles, roles: Dict[str, List[str]]) -> Dict[str, np.ndarray]:
    """The figures of the further signals of every profile of the batch; NaN (None for flags) where a
    signal or an event is missing."""
    t, values = p.t, p.values
    at = {role: p.first(roles.get(role, [])) for role in ("hypnotic", "incision", "dressing", "insufflation",
                                                          "ventilation", "extubation", "sevoflurane",
                                                          "sevoflurane_stop")}
    sampled = p.end > p.start
    at = {role: np.where(sampled, times, NAN) for role, times in at.items()}  # no figure without samples
    nothing = np.zeros(p.n, dtype=bool)
    out = {column: np.full(p.n, NAN) for column in rf.SIGNAL_COLUMNS}
    out.update(spo2_hypoxaemia=flag_column(nothing, nothing), temp_end_below_36=flag_column(nothing, nothing),
               tof_extubation_below_90=flag_column(nothing, nothing))
    if "SpO2" in values:
        below = values["SpO2"] < rf.HYPOXAEMIA_SPO2
        opens, closes = np.zeros(t.size, dtype=bool), np.zeros(t.size, dtype=bool)
        opens[p.start[sampled]] = True           # a profile's first sample
        closes[p.end[sampled] - 1] = True        # and its last
        previous = np.concatenate(([False], below[:-1])) & ~opens
        following = np.concatenate((below[1:], [False])) & ~closes
        starts, lasts = np.flatnonzero(below & ~previous), np.flatnonzero(below & ~following)
        held_to = t[np.where(closes[lasts], lasts, lasts + 1)]
        kept = starts[held_to - t[starts] >= rf.HYPOXAEMIA_SECONDS]
        owners = p.owner[kept]
        episodes = np.bincount(owners, minlength=p.n)
        out["spo2_hypoxaemia"] = flag_column(episodes > 0, sampled)
        out["spo2_episodes"] = count_column(episodes, sampled)
        begun = t[kept].astype(float)
        hyp, inc, dress = (at[r][owners] for r in ("hypnotic", "incision", "dressing"))
        counted = ((hyp <= begun) & (begun < inc)) | (begun >= dress)
        landmarks = ~np.isnan(at["hypnotic"]) & ~np.isnan(at["incision"]) & ~np.isnan(at["dressing"])
        out["spo2_episodes_ie"] = count_column(np.bincount(owners[counted], minlength=p.n), landmarks)
    if "FeCO2" in values:
        later = at["insufflation"] + rf.SIGNAL_WINDOWS["insufflation_rise"]
        before = take(values["FeCO2"], p.held(at["insufflation"], strictly_before=True))
        with np.errstate(divide="ignore", invalid="ignore"):
            rise = 100 * (take(values["FeCO2"], p.held(later)) - before) / before
        out["feco2_rise_pct"] = np.where(later <= p.last_time, rise, NAN)
    if "FR" in values:
        out["fr_ventilated"] = p.time_weighted_means(values["FR"], at["ventilation"] + rf.SIGNAL_WINDOWS[
            "ventilation_settled"], at["extubation"])
    if "temp" in values:
        out["temp_end"] = take(values["temp"], p.held(at["dressing"]))
        out["temp_end_below_36"] = flag_column(out["temp_end"] < 36, ~np.isnan(out["temp_end"]))
    if "FeHAL" in values:
        out["fehal_maintenance"] = p.time_weighted_means(values["FeHAL"], at["sevoflurane"] + rf.SIGNAL_WINDOWS[
            "sevoflurane_settled"], at["sevoflurane_stop"])
    if "TOF" in values:
        out["tof_extubation"] = take(values["TOF"], p.held(at["extubation"]))
        out["tof_extubation_below_90"] = flag_column(out["tof_extubation"] < 90, ~np.isnan(out["tof_extubation"]))
    return out


def responses(p: Profiles) -> pd.DataFrame:
    """The MAP and FC change 5 minutes after each event of every profile of the batch, one after the
    other: event, map_change, fc_change, and `owner`, the profile's number in the batch."""
    owners, at = p.event_owner, p.event_times.astype(float)
    map_change, kept, _ = p.change_after(p.values["PAM"], at, owners)
    fc_change, _, _ = p.change_after(p.values["FC"], at, owners)
    return pd.DataFrame({"event": p.event_names[kept], "map_change": map_change[kept], "fc_change": fc_change[kept],
                         "owner": owners[kept]})


def raw_profile(p: Profiles, i: int) -> rf.Profile:
    """Profile i of the batch as realism_figures.Profile, in arrays of its own (no view of the batch's)."""
    rows = slice(p.start[i], p.end[i])
    events = p.event_owner == i
    return rf.Profile(event_times=p.event_times[events], event_names=p.event_names[events],
                      t=p.t[rows].astype(float), values={n: v[rows].copy() for n, v in p.values.items()},
                      begin={n: float(v[i]) for n, v in p.begin.items()})
