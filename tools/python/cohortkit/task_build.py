"""Learning tasks from a data set: `task` writes a task folder, `load_task` reads one back.

    import cohortkit
    cohortkit.task("DIR", "TASK", "hypotension", horizon=10)   # the options of `cohort task`
    t = cohortkit.load_task("TASK")
    t.train["x"], t.train["y"]        # windows (windows, samples, channels) and labels
    t.frame("test")                   # keys, elapsed time, bp_source and label as a DataFrame

A task folder holds train.npz, validation.npz and test.npz (numpy's format, read by numpy.load
alone), each with the arrays x (float32), y (int8), surgery, profile, time, elapsed (int64) and
bp_source (text), and task.json: the task, its options, the data set's manifest digest, the
channels of x, the label classes and the counts of each split.

Splits are by surgery: the surgeries of the data set in the order of their rank

    rank(s) = mix(mix(seed ^ tag) ^ s)     mix: SplitMix64's finaliser (report_sample.py); tag "task"

the first S x train % in train, the next S x validation % in validation, the rest in test (the
numbers rounded by the largest remainder: split_counts); so no surgery, and no drawn sequence, is in
two splits, whatever the parts.
"""

import hashlib
import json
import os
import shutil
import tempfile
from typing import Iterator, NamedTuple, Optional

import numpy as np
import pandas as pd

from . import cohort_data
from . import report_sample
from . import task_options
from . import task_windows
from .task_npz import GrowingNpz

SPLITS = ("train", "validation", "test")
TAG = 0x7461736B  # "task"
WRITE_WINDOWS = 1 << 17  # windows cut and written at a time


def split_counts(surgeries: int, shares: tuple) -> list:
    """The surgeries of each split: the shares of S rounded down, the rest one each to the splits of
    the largest remainders (the earlier split first on a tie), so 5 surgeries at 70/15/15 make 3/1/1."""
    exact = [surgeries * share / 100 for share in shares]
    counts = [int(np.floor(value)) for value in exact]
    by_remainder = sorted(range(len(shares)), key=lambda k: (-(exact[k] - counts[k]), k))
    for k in by_remainder[:surgeries - sum(counts)]:
        counts[k] += 1
    return counts


def split_of_surgeries(surgeries: int, shares: tuple, seed: int) -> np.ndarray:
    """The split number (0 train, 1 validation, 2 test) of surgeries 1..S, at index s - 1."""
    base = report_sample.mix(np.array([seed ^ TAG], dtype=np.uint64))[0]
    ranks = report_sample.mix(np.arange(1, surgeries + 1, dtype=np.uint64) ^ base)
    order = np.argsort(ranks, kind="stable")
    train, validation, _ = split_counts(surgeries, shares)
    split = np.full(surgeries, 2, dtype=np.int8)
    split[order[:train]] = 0
    split[order[train:train + validation]] = 1
    return split


def manifest_digest(folder: str) -> str:
    with open(os.path.join(folder, "manifest.json"), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Prepared(NamedTuple):
    settings: task_windows.Settings
    split: np.ndarray
    options: dict
    manifest: dict


def prepare(folder: str, name: str, options: dict) -> Prepared:
    manifest = cohort_data.read_manifest(folder)
    settings, shares, seed, filled = task_options.settings(name, manifest, options)
    split = split_of_surgeries(int(manifest["options"]["surgeries"]), shares, seed)
    return Prepared(settings, split, filled, manifest)


def part_folders(folder: str, manifest: dict, parts: Optional[int] = None) -> Iterator[str]:
    for part in range(manifest["parts"] if parts is None else min(parts, manifest["parts"])):
        part_folder = os.path.join(folder, cohort_data.part_name(part))
        if not os.path.isdir(part_folder):
            raise FileNotFoundError(f"{part_folder}: missing (is the data set complete? `cohort verify` tells)")
        yield part_folder


def windows(folder: str, prepared: Prepared, parts: Optional[int] = None) -> Iterator[tuple]:
    """The windows of each part in turn (the first `parts` parts when given) and their split numbers."""
    for part_folder in part_folders(folder, prepared.manifest, parts):
        found = task_windows.part_windows(part_folder, prepared.settings)
        yield found, prepared.split[found.keys["surgery"] - 1]


def counts(settings: task_windows.Settings, y: np.ndarray) -> dict:
    if settings.name == "hypotension":
        return {"positive": int(np.count_nonzero(y == 1)), "negative": int(np.count_nonzero(y == 0))}
    found = np.bincount(y.astype(np.int64), minlength=len(task_windows.ARTEFACT_CLASSES))
    return {name: int(found[code]) for code, name in enumerate(task_windows.ARTEFACT_CLASSES)}


def task(folder: str, out: str, name: str = "hypotension", **options) -> dict:
    """Writes the task `name` of the data set in `folder` to the folder `out` (made if missing) and
    returns its description (task.json). The options are those of `cohort task`, by their long
    names with _ for - (signals="PAM,FC", window=10, horizon=5, label_signal="PAM", split="70/15/15")."""
    prepared = prepare(folder, name, {key: (None if value is None else str(value)) for key, value in options.items()})
    settings = prepared.settings
    os.makedirs(out, exist_ok=True)
    spill = tempfile.mkdtemp(prefix=".spill-", dir=out)
    tally = {split: {"surgeries": int(np.count_nonzero(prepared.split == code)), "windows": 0,
                     "labels": counts(settings, np.empty(0, np.int8))} for code, split in enumerate(SPLITS)}
    try:
        files = [GrowingNpz(os.path.join(out, f"{split}.npz"), spill) for split in SPLITS]
        for found, split_of in windows(folder, prepared):
            for code, split in enumerate(SPLITS):
                chosen = np.flatnonzero(split_of == code)
                for start in range(0, max(chosen.size, 1), WRITE_WINDOWS):  # x cut a block at a time
                    block = chosen[start:start + WRITE_WINDOWS]
                    files[code].append({"x": found.x(block), **{k: v[block] for k, v in found.keys.items()}})
                tally[split]["windows"] += int(chosen.size)
                for label, number in counts(settings, found.keys["y"][chosen]).items():
                    tally[split]["labels"][label] += number
        for code, split in enumerate(SPLITS):
            if not files[code].arrays:  # a data set without parts: empty arrays of the right shape
                files[code].append(empty_arrays(settings))
            files[code].finish()
    finally:
        shutil.rmtree(spill, ignore_errors=True)
    description = {
        "task": name,
        "dataset": {"name": os.path.basename(os.path.normpath(folder)), "manifest_sha256": manifest_digest(folder),
                    "period_s": settings.period, "monitor": settings.monitor},
        "options": prepared.options,
        "window_samples": settings.length,
        "channels": task_windows.channels(settings),
        "classes": ["negative", "positive"] if name == "hypotension" else list(task_windows.ARTEFACT_CLASSES),
        "arrays": {"x": "float32 (windows, samples, channels): the window, oldest sample first",
                   "y": "int8: the label (a class number)", "surgery": "int64", "profile": "int64",
                   "time": "int64: the time of the window's last sample, s",
                   "elapsed": "int64: s from the profile's first sample (the monitoring window's start) to time",
                   "bp_source": "text: arterial or cuff (empty without a monitor)"},
        "splits": tally,
    }
    text = json.dumps(description, indent=1) + "\n"
    with open(os.path.join(out, "task.json.tmp"), "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(os.path.join(out, "task.json.tmp"), os.path.join(out, "task.json"))
    return description


def empty_arrays(settings: task_windows.Settings) -> dict:
    width = len(task_windows.channels(settings))
    return {"x": np.empty((0, settings.length, width), np.float32), "y": np.empty(0, np.int8),
            **{key: np.empty(0, np.int64) for key in ("surgery", "profile", "time", "elapsed")},
            "bp_source": np.empty(0, f"<U{task_windows.SOURCE_WIDTH}")}


class Task(NamedTuple):
    description: dict
    train: dict
    validation: dict
    test: dict

    def frame(self, split: str) -> pd.DataFrame:
        """The keys, elapsed time, bp_source and label of a split's windows."""
        arrays = getattr(self, split)
        return pd.DataFrame({key: arrays[key] for key in ("surgery", "profile", "time", "elapsed", "bp_source", "y")})


def load_task(folder: str) -> Task:
    """A task folder written by `cohort task` or `task`: its description and each split's arrays."""
    path = os.path.join(folder, "task.json")
    try:
        with open(path, encoding="utf-8") as f:
            description = json.load(f)
    except OSError as error:
        raise FileNotFoundError(f"{path}: not a task folder ({error.strerror})") from error
    splits = {}
    for split in SPLITS:
        with np.load(os.path.join(folder, f"{split}.npz"), allow_pickle=False) as archive:
            splits[split] = {key: archive[key] for key in archive.files}
    return Task(description, **splits)
