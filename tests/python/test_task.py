"""`cohort task` and cohortkit.task: windows and labels recomputed from the tables one profile at a time,
splits by surgery, no window reading past its end, the same bytes at any --jobs and at every run, the
refused options, both sample surgeries; and the learnability section's baseline.

Environment: COHORT, the cohort program; DATA and DATABASES (the sample data and its built databases)
for the cholecystectomy.
"""

import gzip
import html
import json
import os
import shutil
import subprocess

import numpy as np
import pandas as pd
import pytest

import cohortkit
from cohortkit import cohort_data, task_learnability

HERE = os.path.dirname(os.path.abspath(__file__))
MONITOR_FILE = os.path.join(HERE, "..", "..", "data", "monitor.json")
PERIOD = 60
SURGERIES = 24


def cohort(*arguments):
    return subprocess.run([os.environ["COHORT"], *arguments], capture_output=True, text=True, timeout=240)


def generate(folder, *options):
    made = cohort("generate", "--out", folder, "--surgeries", str(SURGERIES), "--profiles", "8", "--block", "10",
                  "--period", str(PERIOD), "--seed", "3", "--quiet", "--monitor", MONITOR_FILE, *options)
    assert made.returncode == 0, made.stderr


@pytest.fixture(scope="module")
def data(tmp_path_factory):
    """The same data set made with one and with two workers (each folder named "set")."""
    folders = {}
    for jobs in ("1", "2"):
        folders[jobs] = str(tmp_path_factory.mktemp(f"jobs{jobs}") / "set")
        generate(folders[jobs], "--jobs", jobs)
    return folders["2"], folders["1"], cohort_data.load(folders["2"])


def carried(times, values):
    """The last value shown at or before each time, and the seconds since, by a plain walk."""
    last, since, value_at, time_at = [], [], np.nan, None
    for time, value in zip(times, values):
        if not np.isnan(value):
            value_at, time_at = value, time
        last.append(value_at)
        since.append(np.nan if time_at is None else time - time_at)
    return np.array(last), np.array(since)


def expected_windows(loaded, options, surgery, profile):
    """The windows of one profile from the loaded tables: {time: (x, y)}; hypotension labels from the
    episodes table (true or monitor), artefact labels from the monitor table."""
    monitor = loaded.monitor[(loaded.monitor.surgery == surgery) & (loaded.monitor.profile == profile)]
    series = loaded.series[(loaded.series.surgery == surgery) & (loaded.series.profile == profile)]
    rows = monitor.merge(series, on=["surgery", "profile", "Time"], suffixes=("_shown", ""))
    times = rows["Time"].to_numpy()
    n, stride = options["window"], options["stride"]
    columns = []
    for signal in options["signals"]:
        if options["inputs"] == "true":
            columns.append(rows[signal].to_numpy())
        else:
            columns.extend(carried(times, rows[f"{signal}_shown"].to_numpy()))
    matrix = np.column_stack(columns)
    result = {}
    if options["name"] == "hypotension":
        source = "true" if options["labels"] == "true" else "monitor"
        episodes = loaded.episodes[(loaded.episodes.surgery == surgery) & (loaded.episodes.profile == profile)
                                   & (loaded.episodes.source == source)]
    for i in range(n - 1, len(times), stride):
        t = times[i]
        if options["name"] == "hypotension":
            h = options["horizon"] * 60
            if t + h > times[-1] or ((episodes.start <= t) & (t < episodes.end)).any():
                continue
            y = int(((episodes.start > t) & (episodes.start <= t + h)).any())
        else:
            y = cohortkit.task_windows.ARTEFACT_CLASSES.index(rows["PAM_label"].iloc[i])
        result[int(t)] = (matrix[i - n + 1:i + 1], y)
    return result


CASES = [  # options of the task (window and stride in samples at 60 s, horizon in minutes)
    {"name": "hypotension", "signals": ["PAM", "FC"], "inputs": "shown", "labels": "true", "window": 10, "stride": 1,
     "horizon": 5},
    {"name": "hypotension", "signals": ["PAM", "PAS"], "inputs": "true", "labels": "shown", "window": 4, "stride": 3,
     "horizon": 15},
    {"name": "artefact", "signals": ["PAM"], "inputs": "shown", "window": 3, "stride": 2},
]


@pytest.mark.parametrize("case", CASES, ids=lambda c: f"{c['name']}-{c['inputs']}")
def test_windows_and_labels_from_the_tables(data, tmp_path, case):
    folder, _, loaded = data
    options = {"signals": ",".join(case["signals"]), "inputs": case["inputs"], "window": case["window"],
               "stride": case["stride"]}
    if case["name"] == "hypotension":
        options.update(labels=case["labels"], horizon=case["horizon"])
    description = cohortkit.task(folder, str(tmp_path / "t"), case["name"], **options)
    task = cohortkit.load_task(str(tmp_path / "t"))
    keys = pd.concat([task.frame(split).assign(split=split) for split in ("train", "validation", "test")])
    assert len(keys) == sum(description["splits"][s]["windows"] for s in description["splits"])
    # Every window of a sample of profiles, and no other.
    profiles = loaded.monitor_profiles.sample(12, random_state=1)
    for surgery, profile, source in profiles[["surgery", "profile", "bp_source"]].itertuples(index=False):
        expected = expected_windows(loaded, case, surgery, profile)
        mine = keys[(keys.surgery == surgery) & (keys.profile == profile)]
        assert sorted(mine["time"]) == sorted(expected), (surgery, profile)
        arrays = getattr(task, mine["split"].iloc[0]) if len(mine) else None
        for time in mine["time"]:
            at = np.flatnonzero((arrays["surgery"] == surgery) & (arrays["profile"] == profile) & (arrays["time"] == time))
            assert len(at) == 1
            x, y = expected[time]
            np.testing.assert_allclose(arrays["x"][at[0]], x.astype(np.float32), rtol=0, atol=0)
            assert arrays["y"][at[0]] == y and arrays["bp_source"][at[0]] == source
    assert task.description["channels"] == (case["signals"] if case["inputs"] == "true" else
                                            [c for s in case["signals"] for c in (s, f"{s}_since_shown")])


def test_splits_by_surgery(data, tmp_path):
    folder, _, _ = data
    description = cohortkit.task(folder, str(tmp_path / "t"), "hypotension", split="50/25/25", seed=9)
    task = cohortkit.load_task(str(tmp_path / "t"))
    surgeries = {split: set(getattr(task, split)["surgery"].tolist()) for split in ("train", "validation", "test")}
    assert not surgeries["train"] & surgeries["validation"]
    assert not surgeries["train"] & surgeries["test"]
    assert not surgeries["validation"] & surgeries["test"]
    assert [description["splits"][s]["surgeries"] for s in ("train", "validation", "test")] == [12, 6, 6]
    assert [cohortkit.task_build.split_counts(n, shares) for n, shares in
            ((5, (70, 15, 15)), (24, (70, 15, 15)), (3, (100, 0, 0)), (7, (50, 50, 0)))] == \
        [[3, 1, 1], [17, 4, 3], [3, 0, 0], [4, 3, 0]]
    other = cohortkit.task(folder, str(tmp_path / "u"), "hypotension", split="50/25/25", seed=10)
    assert set(cohortkit.load_task(str(tmp_path / "u")).train["surgery"].tolist()) != surgeries["train"]
    assert other["splits"]["train"]["surgeries"] == 12


def rewrite_after(part_folder, name, limit):
    """Replaces every value after `limit` s in a part's table by a far value (text rewritten in place)."""
    path = os.path.join(part_folder, name)
    frame = pd.read_csv(path, dtype=str, keep_default_na=False)
    late = frame["Time"].astype(int) > limit
    for column in frame.columns[3:]:
        if not column.endswith("_label"):
            frame.loc[late & (frame[column] != ""), column] = "1"
    with gzip.open(path, "wt", newline="") as f:
        frame.to_csv(f, index=False)


def test_no_window_reads_past_its_end(data, tmp_path):
    """Windows ending at or before a time are the same when every later value is changed; each label
    lies after its window, within the profile's samples."""
    folder, _, loaded = data
    changed = str(tmp_path / "changed")
    shutil.copytree(folder, changed)
    limit = 3600
    for part in range(3):
        for name in ("series.csv.gz", "monitor.csv.gz"):
            rewrite_after(os.path.join(changed, cohort_data.part_name(part)), name, limit)
    for inputs in ("shown", "true"):
        cohortkit.task(folder, str(tmp_path / f"a-{inputs}"), "hypotension", inputs=inputs)
        cohortkit.task(changed, str(tmp_path / f"b-{inputs}"), "hypotension", inputs=inputs)
        a, b = (cohortkit.load_task(str(tmp_path / f"{k}-{inputs}")).train for k in "ab")
        early_a, early_b = a["time"] <= limit, b["time"] <= limit
        assert early_a.sum() > 100
        np.testing.assert_array_equal(a["x"][early_a], b["x"][early_b])
        np.testing.assert_array_equal(a["time"][early_a], b["time"][early_b])
    last = loaded.monitor.groupby(["surgery", "profile"])["Time"].max()
    ends = last.loc[list(zip(a["surgery"], a["profile"]))].to_numpy()
    assert np.all(a["time"] + 5 * 60 <= ends)


def test_same_bytes_at_any_jobs_and_every_run(data, tmp_path):
    two, one, _ = data
    made = []
    for index, folder in enumerate((two, one, two)):
        out = str(tmp_path / f"t{index}")
        done = cohort("task", "hypotension", folder, "--out", out, "--horizon", "10")
        assert done.returncode == 0, done.stderr
        made.append({name: open(os.path.join(out, name), "rb").read() for name in sorted(os.listdir(out))})
    assert sorted(made[0]) == ["task.json", "test.npz", "train.npz", "validation.npz"]
    assert made[0] == made[1] == made[2]
    described = json.loads(made[0]["task.json"])
    assert described["dataset"]["manifest_sha256"] == cohortkit.task_build.manifest_digest(two)


BAD = [  # options | the start of the ERROR line (status 1, nothing written)
    (["--horizon", "0"], 'ERROR: --horizon: "0" is not a number above 0'),
    (["--window", "1.5"], "ERROR: --window: 1.5 min is not a whole number of sampling periods (60 s)"),
    (["--signals", "PAM,XX"], 'ERROR: --signals: "XX" is not a signal of the data set'),
    (["--split", "70/20/20"], 'ERROR: --split: "70/20/20" is not three shares'),
    (["--seed", "-1"], 'ERROR: --seed: "-1" is not a decimal number'),
    (["--labels", "seen"], 'ERROR: --labels: "seen" is none of true, shown'),
    (["--threshold", "nan"], 'ERROR: --threshold: "nan" is not a number above 0'),
]


def test_refused_options(data, tmp_path):
    folder, _, _ = data
    out = str(tmp_path / "t")
    for options, message in BAD:
        done = cohort("task", "hypotension", folder, "--out", out, *options)
        assert done.returncode == 1 and done.stderr.startswith(message), (options, done.returncode, done.stderr)
    done = cohort("task", "artefact", folder, "--out", out, "--inputs", "true")
    assert done.returncode == 1 and "the artefact task reads the shown values" in done.stderr
    plain = str(tmp_path / "plain")
    assert cohort("generate", "--out", plain, "--surgeries", "2", "--profiles", "2", "--quiet").returncode == 0
    done = cohort("task", "hypotension", plain, "--out", out, "--inputs", "shown")
    assert done.returncode == 1 and "need a data set made with a monitor" in done.stderr
    done = cohort("task", "hypotension", str(tmp_path / "none"), "--out", out)
    assert done.returncode == 2 and done.stderr.startswith("ERROR: cohort task ")
    assert not os.path.exists(out)


@pytest.mark.skipif("DATABASES" not in os.environ, reason="needs the built sample databases")
def test_both_sample_surgeries_load_in_pandas(tmp_path):
    for sample in ("hernia", "cholecystectomy"):
        data, databases = os.path.join(os.environ["DATA"], sample), os.path.join(os.environ["DATABASES"], sample)
        folder = str(tmp_path / sample)
        made = cohort("generate", "--out", folder, "--grammar", f"{data}/grammar.json", "--patient",
                      f"{data}/patient.txt", "--intervals", f"{data}/intervals.txt", "--drugs", f"{databases}/drugs",
                      "--gestures", f"{databases}/gestures", "--descriptors", f"{databases}/descriptors",
                      "--protocol", f"{data}/protocol.json", "--monitor", MONITOR_FILE, "--surgeries", "6",
                      "--profiles", "4", "--quiet")
        assert made.returncode == 0, made.stderr
        for name in ("hypotension", "artefact"):
            out = str(tmp_path / f"{sample}-{name}")
            done = cohort("task", name, folder, "--out", out, "--signals", "PAM,SpO2")
            assert done.returncode == 0, done.stderr
            for split in ("train", "validation", "test"):
                with np.load(os.path.join(out, f"{split}.npz")) as arrays:
                    frame = pd.DataFrame({k: arrays[k] for k in ("surgery", "profile", "time", "y")})
                    assert arrays["x"].shape == (len(frame), 10, 4)
            assert len(frame) > 0


def test_learnability_section(data, monkeypatch):
    """The section's rows and findings on the small data set, with the numpy baseline (fast); its
    AUROC and average precision against scikit-learn's where that is installed."""
    folder, _, _ = data
    monkeypatch.setattr(task_learnability, "sklearn_or_none", lambda: None)
    references = json.load(open(os.path.join(HERE, "..", "..", "docs", "realism.json"), encoding="utf-8"))
    section = task_learnability.section(folder, references, True)
    assert len(section["rows"]) == 3 * (2 + 4)
    scored = [r for r in section["rows"] if r["auroc"] is not None]
    assert scored and all(0 <= r["auroc"] <= 1 and 0 <= r["average_precision"] <= 1 for r in scored)
    assert all(r["verdict"] != "no published figure" for r in section["rows"])
    assert section["findings"] and section["sources"]
    page = html.unescape(task_learnability.html_section({"learnability": section}))
    assert page.startswith("<h2>Learnability</h2>") and all(finding in page for finding in section["findings"])
    metrics = pytest.importorskip("sklearn.metrics")
    generator = np.random.default_rng(4)
    y = (generator.random(500) < 0.2).astype(np.int8)
    score = np.round(y + generator.normal(0, 1, 500), 1)  # ties
    assert task_learnability.auroc(y, score) == pytest.approx(metrics.roc_auc_score(y, score), abs=1e-12)
    distinct = y + generator.normal(0, 1, 500)
    assert task_learnability.average_precision(y, distinct) == pytest.approx(
        metrics.average_precision_score(y, distinct), abs=1e-12)
