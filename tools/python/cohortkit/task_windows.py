"""The windows and labels of a learning task, one part of a data set at a time (numpy, vectorised).

A profile's samples are its rows in the monitoring window (monitor.csv.gz) when the data set has a
monitor, else its series rows from Time 0 on, one every period. A window of n samples ends at the
sample of time t (its key: surgery, profile, time); it holds, for each chosen signal, either its true
values (series.csv.gz) or, with shown inputs, the value the monitor last showed at or before each
sample (NaN before the first) and the seconds since it was shown. Nothing after t is read into a
window.

hypotension: an episode is a run of samples whose mean pressure (true, or the last shown value) is
below the threshold, from its first sample below to the first that is not (a period after the last
sample at the end of the record), lasting the duration or more, as the monitor's episodes table
counts them. A window is positive when an episode starts after t and at or before t + horizon; the
windows whose t lies in an episode are left out, and so are those whose horizon passes the end of
the profile's samples.

artefact: a window's label is the monitor's label of the label signal at t, as a class number.
"""

from typing import Dict, NamedTuple, Optional

import numpy as np
import pandas as pd

from . import monitor_data

ARTEFACT_CLASSES = ("ok", "missing", "flush", "zero", "damped", "offset", "motion", "cautery", "probe", "sampling")
CHUNK_ROWS = 200_000
SOURCE_WIDTH = 8  # bp_source as fixed-width text: "arterial", "cuff", "" without a monitor


class Settings(NamedTuple):
    """A task's options in samples (task_options.py checks them and converts minutes)."""
    name: str            # hypotension or artefact
    signals: tuple       # the window's signals (columns of series.csv.gz)
    inputs: str          # shown or true
    labels: str          # shown or true (hypotension)
    length: int          # samples in a window
    stride: int          # samples between the ends of two windows
    horizon: int         # samples (hypotension)
    threshold: float     # mmHg (hypotension)
    duration_s: float    # s (hypotension)
    label_signal: str    # artefact
    period: int          # s
    monitor: bool        # the data set has the monitor's tables


def channels(settings: Settings) -> list:
    """The names of a window's channels, in order."""
    if settings.inputs == "true":
        return list(settings.signals)
    return [name for signal in settings.signals for name in (signal, f"{signal}_since_shown")]


def read_chunked(path: str, columns: list, types: dict) -> pd.DataFrame:
    """The chosen columns of a table, parsed CHUNK_ROWS rows at a time (the parser's memory is a chunk's)."""
    chunks = pd.read_csv(path, usecols=columns, dtype=types, chunksize=CHUNK_ROWS)
    return pd.concat(list(chunks), ignore_index=True)


def read_rows(part_folder: str, settings: Settings) -> pd.DataFrame:
    """The part's samples: keys, Time, the true values needed, the shown ones needed and their labels,
    start (the monitoring window's start; without a monitor, the profile's first sample) and bp_source."""
    true_needed = set(settings.signals if settings.inputs == "true" else ())
    shown_needed = set(settings.signals if settings.inputs == "shown" else ())
    if settings.name == "hypotension":
        (true_needed if settings.labels == "true" else shown_needed).add("PAM")
    series_columns = ["surgery", "profile", "Time", *sorted(true_needed)]
    series = read_chunked(f"{part_folder}/series.csv.gz", series_columns,
                          {c: ("int64" if c in ("surgery", "profile", "Time") else "float64") for c in series_columns})
    series = series[series["Time"] >= 0].reset_index(drop=True)
    if not settings.monitor:
        rows = series
        first = rows.groupby(["surgery", "profile"], sort=False)["Time"].transform("min")
        return rows.assign(start=first.to_numpy(), bp_source="")
    wanted = {"surgery", "profile", "Time", *shown_needed}
    if settings.name == "artefact":
        wanted.add(f"{settings.label_signal}_label")
    path = monitor_data.table_path(part_folder, "monitor")
    types = monitor_data.monitor_types(list(pd.read_csv(path, nrows=0).columns))
    shown = read_chunked(path, sorted(wanted), {c: ("category" if types[c] == "string" else types[c]) for c in wanted})
    shown = shown.rename(columns={s: f"{s}_shown" for s in shown_needed})
    profiles = monitor_data.read_part(part_folder, "monitor_profiles")
    if shown.empty or series.empty:
        return shown.iloc[0:0].assign(**{c: np.float64(0) for c in true_needed}, start=np.int64(0), bp_source="")
    keys = profile_keys(shown)
    # Each shown row's true row: its profile's first series row (Time 0) plus Time / period.
    series_keys = profile_keys(series)
    first_keys, first_rows = np.unique(series_keys, return_index=True)
    found = np.searchsorted(first_keys, keys)
    times = shown["Time"].to_numpy()
    at = first_rows[np.minimum(found, first_keys.size - 1)] + times // settings.period
    at = np.minimum(at, len(series) - 1)
    if not np.array_equal(series_keys[at], keys) or not np.array_equal(series["Time"].to_numpy()[at], times):
        raise ValueError(f"{part_folder}: monitor rows that are not samples of the series")
    for column in true_needed:
        shown[column] = series[column].to_numpy()[at]
    listed_keys = profile_keys(profiles)
    listed = np.minimum(np.searchsorted(listed_keys, keys), max(listed_keys.size - 1, 0))
    if listed_keys.size == 0 or not np.array_equal(listed_keys[listed], keys):
        raise ValueError(f"{part_folder}: monitor rows of a profile missing from monitor_profiles.csv")
    shown["start"] = profiles["start"].to_numpy()[listed]
    shown["bp_source"] = pd.Categorical(profiles["bp_source"].astype(object).fillna("").to_numpy()[listed])
    return shown


def profile_keys(frame: pd.DataFrame) -> np.ndarray:
    """surgery * 2^32 + profile of every row (rows come in surgery, profile order)."""
    return (frame["surgery"].to_numpy(dtype=np.int64) << 32) | frame["profile"].to_numpy(dtype=np.int64)


class Profiles(NamedTuple):
    first: np.ndarray     # per row: the row number of its profile's first row
    last: np.ndarray      # per row: the row number of its profile's last row
    position: np.ndarray  # per row: its number within its profile (0 first)


def profiles_of(rows: pd.DataFrame, period: int) -> Profiles:
    surgery, profile, time = (rows[c].to_numpy() for c in ("surgery", "profile", "Time"))
    count = len(rows)
    new = np.ones(count, dtype=bool)
    new[1:] = (surgery[1:] != surgery[:-1]) | (profile[1:] != profile[:-1])
    index = np.arange(count)
    first = np.maximum.accumulate(np.where(new, index, 0))
    starts = np.flatnonzero(new)
    ends = np.append(starts[1:], count)[:starts.size] - 1
    last = np.repeat(ends, np.diff(np.append(starts, count)))
    steps = np.diff(time)[~new[1:]]
    if steps.size and not np.all(steps == period):
        raise ValueError(f"samples not {period} s apart within a profile")
    return Profiles(first, last, index - first)


def carried_forward(values: np.ndarray, time: np.ndarray, profiles: Profiles) -> tuple:
    """The last value shown at or before each row of its profile (NaN before the first) and the
    seconds since it was shown (NaN likewise)."""
    index = np.arange(values.size)
    last_shown = np.maximum.accumulate(np.where(~np.isnan(values), index, -1))
    seen = last_shown >= profiles.first
    source = np.where(seen, last_shown, 0)
    value = np.where(seen, values[source], np.nan)
    since = np.where(seen, (time - time[source]).astype(np.float64), np.nan)
    return value, since


def episodes(pressure: np.ndarray, profiles: Profiles, threshold: float, duration_s: float, period: int) -> tuple:
    """Per row: whether it lies in an episode, and whether an episode starts there."""
    below = pressure < threshold  # NaN (nothing shown yet) is not below
    count = below.size
    starts_run = below & ((profiles.position == 0) | ~np.roll(below, 1))
    run = np.cumsum(starts_run) * below  # run number of each row below, 0 elsewhere
    lengths = np.bincount(run, minlength=1)
    lengths[0] = 0
    qualifies = lengths * period >= duration_s
    inside = below & qualifies[run] if count else below
    return inside, starts_run & inside


class PartWindows(NamedTuple):
    """The windows of one part: the samples' channels (rows, channels; float32), the row where each
    window ends, the samples of a window, and per window y (int8), surgery, profile, time, elapsed (s
    since the profile's first sample) and bp_source. The windows themselves are cut on demand."""
    matrix: np.ndarray
    end_rows: np.ndarray
    length: int
    keys: Dict[str, np.ndarray]

    def x(self, chosen: Optional[np.ndarray] = None) -> np.ndarray:
        """The windows (windows, samples, channels) of the chosen windows (index or mask), or of all."""
        ends = self.end_rows if chosen is None else self.end_rows[chosen]
        return self.matrix[ends[:, None] + np.arange(-self.length + 1, 1)[None, :]]


def part_windows(part_folder: str, settings: Settings) -> PartWindows:
    """The windows of one part."""
    rows = read_rows(part_folder, settings)
    profiles = profiles_of(rows, settings.period)
    time = rows["Time"].to_numpy()
    columns = []
    for signal in settings.signals:
        if settings.inputs == "true":
            columns.append(rows[signal].to_numpy(dtype=np.float64))
        else:
            columns.extend(carried_forward(rows[f"{signal}_shown"].to_numpy(dtype=np.float64), time, profiles))
    n = settings.length
    ends = (profiles.position >= n - 1) & ((profiles.position - (n - 1)) % settings.stride == 0)
    if settings.name == "hypotension":
        if settings.labels == "true":
            pressure = rows["PAM"].to_numpy(dtype=np.float64)
        else:
            pressure = carried_forward(rows["PAM_shown"].to_numpy(dtype=np.float64), time, profiles)[0]
        inside, starting = episodes(pressure, profiles, settings.threshold, settings.duration_s, settings.period)
        ends &= (profiles.position + settings.horizon <= profiles.last - profiles.first) & ~inside
        end_rows = np.flatnonzero(ends)
        started = np.cumsum(starting)
        y = (started[end_rows + settings.horizon] - started[end_rows] > 0).astype(np.int8)
    else:
        end_rows = np.flatnonzero(ends)
        labels = rows[f"{settings.label_signal}_label"].astype(object).to_numpy()[end_rows]
        codes = {name: code for code, name in enumerate(ARTEFACT_CLASSES)}
        unknown = sorted(set(labels) - set(codes))
        if unknown:
            raise ValueError(f"{part_folder}: monitor label {unknown[0]!r} is none of {', '.join(ARTEFACT_CLASSES)}")
        y = np.array([codes[label] for label in labels], dtype=np.int8)
    matrix = np.stack(columns, axis=1).astype(np.float32) if columns else np.empty((len(rows), 0), np.float32)
    return PartWindows(matrix, end_rows, n, {
        "y": y,
        "surgery": rows["surgery"].to_numpy(dtype=np.int64)[end_rows],
        "profile": rows["profile"].to_numpy(dtype=np.int64)[end_rows],
        "time": time[end_rows].astype(np.int64),
        "elapsed": (time - rows["start"].to_numpy())[end_rows].astype(np.int64),
        "bp_source": rows["bp_source"].iloc[end_rows].to_numpy(dtype=f"<U{SOURCE_WIDTH}"),
    })
