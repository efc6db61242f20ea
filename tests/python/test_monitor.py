"""The monitor layer (cohort generate --monitor) against the true values and its monitor file, on a
data set of 600 profiles made in a temporary folder; and the loader's frames of its tables.

Environment: COHORT, the cohort program to run.
"""

import gzip
import json
import os
import subprocess
import sys

import pandas as pd
import pytest

from cohortkit import cohort_data

HERE = os.path.dirname(os.path.abspath(__file__))

MONITOR_FILE = os.path.join(HERE, "..", "..", "data", "monitor.json")
PERIOD = 60
NORMAL_BOUND = 12 ** 0.5  # the monitor's near-normal draws stay within +-2*sqrt(3) SD
MIN_CUFF_PULSE = 10  # the least pulse pressure a cuff shows (docs/monitor.md)


@pytest.fixture(scope="module")
def data(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp("data") / "set")
    made = subprocess.run([os.environ["COHORT"], "generate", "--out", folder, "--surgeries", "60", "--profiles", "10",
                           "--block", "25", "--period", str(PERIOD), "--seed", "11", "--jobs", "2", "--quiet",
                           "--monitor", MONITOR_FILE], capture_output=True, text=True, timeout=240)
    assert made.returncode == 0, made.stderr
    with open(MONITOR_FILE, encoding="utf-8") as f:
        rules = json.load(f)
    loaded = cohort_data.load(folder)
    series = loaded.series[loaded.series["Time"] >= 0]
    shown = loaded.monitor.merge(loaded.monitor_profiles, on=["surgery", "profile"])
    joined = shown.merge(series, on=["surgery", "profile", "Time"], suffixes=("", "_true"))
    return folder, rules, loaded, series, joined


def test_loader_reads_every_row(data):
    folder, _, loaded, _, _ = data
    for table, name in (("monitor", "monitor.csv.gz"), ("episodes", "episodes.csv.gz")):
        rows = 0
        for part in range(3):
            with gzip.open(os.path.join(folder, cohort_data.part_name(part), name), "rt") as f:
                rows += sum(1 for _ in f) - 1
        assert len(getattr(loaded, table)) == rows
    assert len(loaded.monitor_profiles) == 600


def test_rows_cover_the_window(data):
    _, _, loaded, series, joined = data
    windows = series.merge(loaded.monitor_profiles, on=["surgery", "profile"])
    inside = windows[(windows["Time"] >= windows["start"]) & (windows["Time"] <= windows["end"])]
    assert len(joined) == len(inside) == len(loaded.monitor)


def variability_bound(p):
    """The largest short-term variability: v' = rho v + sqrt(1 - rho^2) sd z stays within
    sqrt((1 + rho) / (1 - rho)) times the bound of one draw (the sum of the geometric series)."""
    rho = p["autocorrelation_1min"] ** (PERIOD / 60)
    return NORMAL_BOUND * p["variability_sd"] * max(1.0, ((1 + rho) / (1 - rho)) ** 0.5)


def pressure_bounds(rules, joined):
    """How far an ok pressure may stand from its true value, by the rule of docs/monitor.md: one
    variability (the mean's) for the three; an arterial line adds each one's noise, the mean at the
    true form factor or the file's; a cuff measures the mean and places the others by its pulse estimate, a third
    below the mean and two thirds above."""
    names = rules["pressures"]
    s, m, d = (rules["parameters"][names[k]] for k in ("systolic", "mean", "diastolic"))
    level = variability_bound(m)
    truth = {k: joined[f"{names[k]}_true"] for k in ("systolic", "mean", "diastolic")}
    pulse = truth["systolic"] - truth["diastolic"]
    form = ((truth["mean"] - truth["diastolic"]) / pulse.where(pulse > 0)).fillna(0.5).clip(0, 1)
    cuff_mean = NORMAL_BOUND * m["cuff_error_sd"]
    pulse_error = NORMAL_BOUND * s["cuff_error_sd"] + (MIN_CUFF_PULSE - pulse).clip(lower=0)
    if "error" in rules["cuff"]:
        # a profile's bias plus a part that follows readings (AR(1)), the pulse's draw correlated with the
        # mean's, and the level term
        e = rules["cuff"]["error"]
        sd = {k: rules["parameters"][names[k]]["cuff_error_sd"] for k in names}
        pulse_sd = (1.5 * (sd["systolic"] ** 2 + 2 * sd["diastolic"] ** 2 - 3 * sd["mean"] ** 2)) ** 0.5
        rho = 0.75 * (sd["systolic"] ** 2 - sd["mean"] ** 2 - 4 / 9 * pulse_sd ** 2) / (sd["mean"] * pulse_sd)
        a = e["autocorrelation"]
        parts = e["between_share"] ** 0.5 + (1 - e["between_share"]) ** 0.5 * ((1 + a) / (1 - a)) ** 0.5
        cuff_mean = abs(e["mean_bias"]) + abs(e["level_slope"]) * (truth["systolic"] - e["systolic_crossover"]).abs() + \
            NORMAL_BOUND * sd["mean"] * parts
        pulse_error = NORMAL_BOUND * pulse_sd * parts * (abs(rho) + (1 - rho ** 2) ** 0.5) + \
            (MIN_CUFF_PULSE - pulse).clip(lower=0)
    placed = (form - 1 / 3).abs() * pulse.abs()
    cuff = joined["bp_source"] == "cuff"
    noise = NORMAL_BOUND * max(s["noise_sd"], d["noise_sd"])
    line_form = rules["arterial_line"].get("form_factor")  # else the true form factor
    shift = 0 if line_form is None else pd.concat([(form - f).abs() for f in line_form], axis=1).max(axis=1) * pulse.abs()
    arterial = {"systolic": level + NORMAL_BOUND * s["noise_sd"], "mean": level + noise + shift,
                "diastolic": level + NORMAL_BOUND * d["noise_sd"]}
    by_cuff = {"systolic": level + cuff_mean + placed + 2 * pulse_error / 3, "mean": level + cuff_mean + 0 * pulse,
               "diastolic": level + cuff_mean + placed + pulse_error / 3}
    return {names[k]: by_cuff[k].where(cuff, arterial[k]) for k in names}


def test_labels_account_for_every_value(data):
    """A value differs from the true one beyond its noise only where its label says why."""
    _, rules, _, _, joined = data
    pressures = pressure_bounds(rules, joined)
    for name, p in rules["parameters"].items():
        if name not in joined:
            continue  # a signal the data set does not have
        label, value, truth = joined[f"{name}_label"], joined[name], joined[f"{name}_true"].clip(*p["display"])
        assert set(label.unique()) <= {"ok", "missing"} | {a["kind"] for a in rules["artefacts"]}
        blank = label.isin([a["kind"] for a in rules["artefacts"] if a["shape"] == "blank" and a["channel"] == name])
        assert value[(label == "missing") | blank].isna().all()
        assert value[(label != "missing") & ~blank].notna().all()
        spread = pressures.get(name, pd.Series(variability_bound(p) + NORMAL_BOUND * p["noise_sd"], index=joined.index))
        bound = spread + p["resolution"] / 2 + 1e-3
        ok = label == "ok"
        assert ((value - truth).abs()[ok] <= bound[ok]).all(), name
        assert ok[label != "missing"].mean() > 0.5, name


def test_shown_pressures_are_coherent_unless_an_artefact_says_so(data):
    """Every reading whose three pressures are ok has the diastolic below the mean below the systolic."""
    _, rules, _, _, joined = data
    names = rules["pressures"]
    ok = (joined[[f"{names[k]}_label" for k in names]] == "ok").all(axis=1)
    shown = joined[ok]
    assert len(shown) > 1000
    assert (shown[names["diastolic"]] < shown[names["mean"]]).all()
    assert (shown[names["mean"]] < shown[names["systolic"]]).all()


def test_cuff_reads_only_at_its_cycle(data):
    _, _, loaded, _, joined = data
    cuff = joined[joined["bp_source"] == "cuff"]
    read = cuff[cuff["PAM"].notna()]
    since = read["Time"] - read["start"] - read["cuff_phase_s"].astype("int64")
    last_reading = since - since % read["cuff_cycle_s"].astype("int64")
    assert (since >= 0).all() and (since - last_reading < PERIOD).all()
    # and at every one of them, unless missed (a gap, a failed reading)
    assert cuff["PAM"].notna().sum() >= 0.9 * cuff["PAM_label"].ne("missing").sum()
    arterial = joined[joined["bp_source"] == "arterial"]
    assert arterial["PAM"].notna().all()


def test_rates_inside_the_file_ranges(data):
    _, rules, loaded, _, joined = data
    profiles = loaded.monitor_profiles
    share = (profiles["bp_source"] == "arterial").mean()
    assert abs(share - rules["arterial_line"]["probability"]) < 0.06, share
    assert set(profiles["cuff_cycle_s"].dropna().astype(int)) == {int(c) for c in rules["cuff"]["cycles_s"]}
    arterial = joined[joined["bp_source"] == "arterial"]
    artefact = arterial["PAM_label"].ne("ok").mean()
    assert 0.005 < artefact < 0.06, artefact
    # cuff readings: motion artefacts near their share of readings
    cuff = joined[(joined["bp_source"] == "cuff") & joined["PAM"].notna()]
    motion = (cuff["PAM_label"] == "motion").mean()
    assert 0.005 < motion < 0.05, motion


def episodes_of(times, values, end_time):
    """Runs below 65 lasting 60 s or more: (start, end) pairs."""
    found, start = [], None
    for t, v in zip(times, values):
        below = v is not None and v == v and v < 65
        if below and start is None:
            start = t
        if not below and start is not None:
            found.append((start, t))
            start = None
    if start is not None:
        found.append((start, end_time))
    return [(a, b) for a, b in found if b - a >= 60]


def test_episodes_from_true_and_shown_values(data):
    _, _, loaded, series, joined = data
    expected = []
    for (s, p), rows in series.groupby(["surgery", "profile"], sort=True):
        times = list(rows["Time"])
        expected += [(s, p, a, b, "true") for a, b in episodes_of(times, list(rows["PAM"]), times[-1] + PERIOD)]
        shown = joined[(joined["surgery"] == s) & (joined["profile"] == p)]
        carried = shown["PAM"].ffill()
        if len(shown):
            t = list(shown["Time"])
            expected += [(s, p, a, b, "monitor") for a, b in episodes_of(t, list(carried), t[-1] + PERIOD)]
    got = [tuple(r) for r in loaded.episodes.itertuples(index=False)]
    assert got == expected
    assert any(r[4] == "monitor" for r in got) and any(r[4] == "true" for r in got)


def test_without_monitor_no_frames(tmp_path):
    folder = str(tmp_path / "plain")
    made = subprocess.run([os.environ["COHORT"], "generate", "--out", folder, "--surgeries", "1", "--profiles", "1",
                           "--quiet"], capture_output=True, text=True, timeout=120)
    assert made.returncode == 0, made.stderr
    loaded = cohort_data.load(folder)
    assert loaded.monitor is None and loaded.monitor_profiles is None and loaded.episodes is None


def test_report_monitor_section(data, tmp_path):
    """The report's monitor rows against the tables: artefact shares and episodes by source."""
    folder, _, loaded, _, joined = data
    page = str(tmp_path / "report.html")
    made = subprocess.run([os.environ["COHORT"], "report", folder, "--html", page], capture_output=True, text=True,
                          timeout=240)
    assert made.returncode == 0, made.stderr
    with open(str(tmp_path / "report.json"), encoding="utf-8") as f:
        section = json.load(f)["monitor"]
    rows = {row["id"]: row for row in section["rows"]}
    assert [f["id"] for f in section["figures"]] == ["monitor_profile", "monitor_artefacts"]
    arterial = joined[(joined["bp_source"] == "arterial") & joined["PAM"].notna()]
    assert rows["artefacts_arterial"]["value"] == pytest.approx(100 * (arterial["PAM_label"] != "ok").mean())
    assert rows["artefacts_arterial"]["n"] == len(arterial)
    profiles = loaded.monitor_profiles
    seen = loaded.episodes[loaded.episodes["source"] == "monitor"].merge(profiles, on=["surgery", "profile"])
    cuff = profiles[profiles["bp_source"] == "cuff"]
    expected = 100 * len(seen[seen["bp_source"] == "cuff"][["surgery", "profile"]].drop_duplicates()) / len(cuff)
    assert rows["hypotension_cuff"]["value"] == pytest.approx(expected)
    with open(page, encoding="utf-8") as f:
        text = f.read()
    monitor = text[text.index("<h2>Monitor</h2>"):]
    assert '<figure id="figure-monitor_profile">' in monitor and '<figure id="figure-monitor_artefacts">' in monitor


SIGNALS_INTERVALS = os.path.join(HERE, "fixtures", "signals_intervals.txt")
SIGNALS = ["SpO2", "FeCO2", "FR", "temp", "FeHAL", "TOF"]


def make_signals(folder, monitor_file, surgeries, profiles):
    made = subprocess.run([os.environ["COHORT"], "generate", "--out", folder, "--surgeries", str(surgeries),
                           "--profiles", str(profiles), "--period", str(PERIOD), "--seed", "5", "--jobs", "2",
                           "--quiet", "--intervals", SIGNALS_INTERVALS, "--monitor", monitor_file],
                          capture_output=True, text=True, timeout=240)
    assert made.returncode == 0, made.stderr
    loaded = cohort_data.load(folder)
    series = loaded.series[loaded.series["Time"] >= 0]
    shown = loaded.monitor.merge(loaded.monitor_profiles, on=["surgery", "profile"])
    return loaded, shown.merge(series, on=["surgery", "profile", "Time"], suffixes=("", "_true"))


@pytest.fixture(scope="module")
def signals(tmp_path_factory):
    """A data set of 300 profiles whose interval file declares the six further signals."""
    with open(MONITOR_FILE, encoding="utf-8") as f:
        rules = json.load(f)
    folder = str(tmp_path_factory.mktemp("signals") / "set")
    loaded, joined = make_signals(folder, MONITOR_FILE, 30, 10)
    return rules, loaded, joined, folder


def test_signals_shown_with_their_own_noise_artefacts_and_cycles(signals):
    """Each further signal: ok values within its noise of the true one, its own artefact kinds only,
    a blank artefact showing nothing, every sample shown but for a signal read in cycles."""
    rules, loaded, joined, _ = signals
    assert list(loaded.monitor.columns[3:]) == [c for p in ["FC", "PAS", "PAM", "PAD"] + SIGNALS
                                                for c in (p, f"{p}_label")]
    for name in SIGNALS:
        p = rules["parameters"][name]
        own = {a["kind"]: a for a in rules["artefacts"] if a["channel"] == name}
        label, value, truth = joined[f"{name}_label"], joined[name], joined[f"{name}_true"]
        assert set(label.unique()) <= {"ok", "missing"} | set(own), name
        ok = label == "ok"
        bound = variability_bound(p) + NORMAL_BOUND * p["noise_sd"] + p["resolution"] / 2 + 1e-3
        clipped = truth.clip(*p["display"])
        assert ((value - clipped).abs()[ok] <= bound).all(), name
        assert value[ok].between(*p["display"]).all(), name
        for kind, artefact in own.items():
            hit = label == kind
            assert hit.any(), (name, kind)
            if artefact["shape"] == "blank":
                assert value[hit].isna().all()
            elif artefact["shape"] == "drop":
                assert (value[hit] <= clipped[hit] + bound).all(), kind  # a drop never raises a value
            # the share of samples near the configured rate: onsets per hour, each covering its duration
            # (an artefact limited to phases: the rate and share of its one phase)
            mean = sum(artefact["duration_s"]) / 2
            phase = artefact.get("phases", [{"from": None, "per_hour": artefact.get("per_hour")}])[0]
            inside = after_event(loaded, joined, phase["from"]) & ~after_event(loaded, joined, phase.get("to"), False)
            expected = phase["per_hour"] * max(mean, PERIOD) / 3600
            assert expected / 3 < hit[inside].mean() < expected * 3, (name, kind, hit[inside].mean(), expected)
            assert not hit[~after_event(loaded, joined, phase["from"])].any(), (name, kind)
        if "cycle_s" not in p:
            assert ((label != "missing") == after_event(loaded, joined, p.get("shown_after"))).all(), name


def after_event(loaded, joined, event, none=True):
    """Per row of `joined`: whether its time is at or after the first `event` of its profile (never in a
    profile without it); `none` for every row when `event` is None."""
    if event is None:
        return pd.Series(none, index=joined.index)
    events = loaded.events[loaded.events["Event"] == event].groupby(["surgery", "profile"])["Time"].min()
    first = joined.join(events.rename("first"), on=["surgery", "profile"])["first"]
    return joined["Time"] >= first


def test_signal_read_in_cycles_only_at_its_cycle(signals):
    rules, _, joined, _ = signals
    cycle = rules["parameters"]["TOF"]["cycle_s"]
    read = joined[joined["TOF"].notna()]
    for _, rows in read.groupby(["surgery", "profile"]):
        times = rows["Time"].to_numpy()
        assert (times[0] - rows["start"].iloc[0]) < cycle + PERIOD
        assert set((times[1:] - times[:-1]).tolist()) <= {cycle}
    assert len(read) < 0.3 * len(joined)


def test_undescribed_signal_shows_its_true_value(tmp_path):
    """A parameter of the data set that the monitor file does not describe: its true value, ok, at
    every monitored sample; the others as before."""
    with open(MONITOR_FILE, encoding="utf-8") as f:
        rules = json.load(f)
    del rules["parameters"]["temp"]
    rules["artefacts"] = [a for a in rules["artefacts"] if a["channel"] != "temp"]
    monitor_file = str(tmp_path / "monitor.json")
    with open(monitor_file, "w", encoding="utf-8") as f:
        json.dump(rules, f)
    _, joined = make_signals(str(tmp_path / "set"), monitor_file, 2, 3)
    assert (joined["temp"] == joined["temp_true"]).all()
    assert (joined["temp_label"] == "ok").all()
    assert joined["SpO2"].notna().any()


def test_plot_draws_every_signal_with_the_monitor(signals, tmp_path):
    """One panel for the three pressures, one for each other signal; the monitor's values on them."""
    import matplotlib.pyplot as plt
    from cohortkit import plot_profile
    _, loaded, _, folder = signals
    parameters = list(loaded.series.columns[3:])
    assert plot_profile.panels_of(parameters) == [["FC"], ["PAS", "PAM", "PAD"]] + [[s] for s in SIGNALS]
    surgery, profile = (int(v) for v in loaded.monitor_profiles[["surgery", "profile"]].iloc[0])
    drawn = []
    saved = plt.Figure.savefig
    plt.Figure.savefig = lambda figure, *args, **kwargs: drawn.append(figure) or saved(figure, *args, **kwargs)
    try:
        out = tmp_path / "profile.png"
        plot_profile.plot_profile(folder, surgery, profile, str(out))
    finally:
        plt.Figure.savefig = saved
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    panels = drawn[0].axes
    assert len(panels) == 2 + len(SIGNALS)
    # every panel: its true curves, then the monitor's shown values (dots labelled "monitor")
    for axes in panels:
        assert "monitor" in [line.get_label() for line in axes.get_lines()]


def test_report_counts_the_signals_artefacts(signals):
    """The report's SpO2 row and its kinds: the samples with a reading (a blank artefact included)."""
    from cohortkit import cohort_report
    _, _, joined, folder = signals
    references = cohort_report.read_references(os.path.join(os.path.dirname(cohort_report.__file__), "realism.json"))
    report, images = cohort_report.make_report(folder, references)
    section = report["monitor"]
    rows = {row["id"]: row for row in section["rows"]}
    read = joined[joined["SpO2_label"] != "missing"]
    assert rows["artefacts_spo2"]["n"] == len(read)
    assert rows["artefacts_spo2"]["value"] == pytest.approx(100 * (read["SpO2_label"] != "ok").mean())
    kinds = {(k["source"], k["kind"]) for k in section["artefacts_by_kind"]}
    assert {("SpO2", "probe"), ("SpO2", "motion"), ("FeCO2", "sampling")} <= kinds
    assert {"monitor_profile", "monitor_artefacts"} <= set(images)


def test_artefacts_across_channels(tmp_path):
    """At a period of 5 s: a flush reaches its level and leaves it over its ramp, on the three pressures;
    an oximeter on the cuff's arm goes blank from each inflation's start for the artefact's duration."""
    with open(MONITOR_FILE, encoding="utf-8") as f:
        rules = json.load(f)
    flush = rules["artefacts"][0]
    flush.update(per_hour=6, duration_s=[60, 90], ramp_s=15)
    rules["artefacts"].append({"kind": "inflation", "channel": "SpO2", "cuff_arm": 1, "per_reading": 1,
                               "duration_s": [20, 40], "shape": "blank", "source": "assumption"})
    monitor_file = str(tmp_path / "monitor.json")
    with open(monitor_file, "w", encoding="utf-8") as f:
        json.dump(rules, f)
    made = subprocess.run([os.environ["COHORT"], "generate", "--out", str(tmp_path / "set"), "--surgeries", "6",
                           "--profiles", "5", "--period", "5", "--seed", "5", "--quiet", "--intervals",
                           SIGNALS_INTERVALS, "--monitor", monitor_file], capture_output=True, text=True, timeout=240)
    assert made.returncode == 0, made.stderr
    loaded = cohort_data.load(str(tmp_path / "set"))
    joined = loaded.monitor.merge(loaded.monitor_profiles, on=["surgery", "profile"]).merge(
        loaded.series, on=["surgery", "profile", "Time"], suffixes=("", "_true"))

    flushed = joined[joined["PAM_label"] == "flush"]
    assert (flushed["PAS_label"] == "flush").all() and (flushed["PAD_label"] == "flush").all()
    level = flushed[["PAS", "PAM", "PAD"]] == flush["value"]
    assert level.all(axis=1).mean() > 0.5  # most of a flush at its level, on the three at once
    rising = flushed[~level.any(axis=1)]
    assert len(rising) and (rising["PAM"] > rising["PAM_true"]).all() and (rising["PAM"] < flush["value"]).all()

    cuff = joined[joined["bp_source"] == "cuff"]
    since = cuff["Time"] - cuff["start"] - cuff["cuff_phase_s"].astype("int64")
    after_reading = since % cuff["cuff_cycle_s"].astype("int64")  # seconds since the last inflation began
    inflated = cuff["SpO2_label"] == "inflation"
    assert inflated.any() and (after_reading[inflated] < 40).all() and (since[inflated] >= 0).all()
    # each inflation blanks it for 20 s or more (unless another of its artefacts holds it)
    assert (after_reading[(cuff["SpO2_label"] == "ok") & (since >= 0)] >= 20).all()
    assert cuff["SpO2"][inflated].isna().all()
    assert not (joined[joined["bp_source"] == "arterial"]["SpO2_label"] == "inflation").any()
