"""The report reads a data set part by part, each part in batches of whole profiles: every figure it
calls exact equals the one computed with pandas over the whole data set loaded at once, and what it
takes from its sample is computed over the profiles of lowest rank, the same at every run and in any
reading order. A data set of four parts with both layers, read in chunks of a few hundred rows (so
profiles run across chunks), with a sample smaller than the data set.

Environment: COHORT, the cohort program.
"""

import math
import os
import subprocess

import numpy as np
import pandas as pd
import pytest

import per_profile_figures as reference
from cohortkit import cohort_data, cohort_report, patients_report

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SURGERIES, PROFILES, BLOCK, SEED = 12, 8, 3, 9
READING = {"figure_profiles": 40, "raw_profiles": 12, "chunk_rows": 2000}
KEYS = ["surgery", "profile"]


@pytest.fixture(scope="module")
def made(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp("exact") / "set")
    done = subprocess.run([os.environ["COHORT"], "generate", "--out", folder, "--surgeries", str(SURGERIES),
                           "--profiles", str(PROFILES), "--block", str(BLOCK), "--period", "60", "--seed", str(SEED),
                           "--jobs", "2", "--quiet", "--monitor", os.path.join(ROOT, "data", "monitor.json"),
                           "--population", os.path.join(ROOT, "data", "hernia", "population.json")],
                          capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stderr
    references = cohort_report.read_references(os.path.join(ROOT, "docs", "realism.json"))
    report, _ = cohort_report.make_report(folder, references, cohort_report.Reading(**READING))
    whole = cohort_data.load(folder)
    records, responses = [], []
    for key, profile in reference.split_profiles(whole.series, whole.events):
        records.append({"surgery": key[0], "profile": key[1], **reference.profile_figures(profile, references["events"])})
        responses += reference.profile_responses(profile)
    every = pd.DataFrame(records)
    return {"folder": folder, "references": references, "report": report, "whole": whole, "every": every,
            "responses": pd.DataFrame(responses, columns=["event", "map_change", "fc_change"])}


def mix(x):
    mask = (1 << 64) - 1
    z = (x + 0x9E3779B97F4A7C15) & mask
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
    return z ^ (z >> 31)


def lowest_ranks(count):
    """The sample as its documentation defines it: the profiles of lowest rank."""
    base = mix(SEED ^ int.from_bytes(b"report", "big"))
    ranked = sorted((mix(base ^ (s << 32 | p)), s, p) for s in range(1, SURGERIES + 1) for p in range(1, PROFILES + 1))
    return [[s, p] for _, s, p in ranked[:count]]


def close(a, b):
    if a is None or b is None or (isinstance(b, float) and math.isnan(b)):
        return a is None and (b is None or math.isnan(b))
    return math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-9)


def flagged(values):
    """A column of flags (True, False, None) without its unknowns, as booleans."""
    return values.dropna().astype(bool)


def test_sample_is_the_lowest_ranks_at_any_reading_order(made):
    report = made["report"]
    sample = report["sample"]
    assert sample["raw"] == lowest_ranks(READING["raw_profiles"])
    assert sample["data_set_profiles"] == SURGERIES * PROFILES and sample["figure_profiles"] == READING["figure_profiles"]
    chosen = sorted(map(tuple, lowest_ranks(READING["figure_profiles"])))
    assert list(zip(report["profiles"]["surgery"], report["profiles"]["profile"])) == chosen
    assert sample["drawn"] == sorted(lowest_ranks(3))
    # Parts read out of order: the same report, to the last bit of every figure.
    again, _ = cohort_report.make_report(made["folder"], made["references"],
                                         cohort_report.Reading(order=[2, 0, 3, 1], **READING))
    assert again == report


def test_table_incidences_and_responses_are_over_every_profile(made):
    report, every, responses = made["report"], made["every"], made["responses"]
    roles = made["references"]["events"]
    assert report["profile_count"] == len(every) == SURGERIES * PROFILES
    rows = {row["id"]: row for row in report["table"]}
    applies, _ = cohort_report.rows_for(made["references"]["references"], report["procedure"]["name"])
    for reference in applies:
        chosen = every if not reference.get("subset") else every[every[reference["subset"]].fillna(False).astype(bool)]
        figure, row = reference["figure"], rows[reference["id"]]
        if reference["statistic"] == "sample_percent":
            total = chosen[reference["of"]].sum()
            expected, n = (100 * chosen[figure].sum() / total if total else None), total
        else:
            values = (responses[responses.event.isin(roles["ephedrine"])].map_change if figure == "ephedrine_map_change"
                      else chosen[figure])
            if reference["statistic"] == "percent":
                known = flagged(values)
                expected, n = (100 * known.mean() if len(known) else None), len(known)
            else:
                known = values.astype(float).dropna()
                expected, n = (known.mean() if len(known) else None), len(known)
        assert row["n"] == n and close(row["value"], expected), (reference["id"], row["value"], expected)
    incidences = report["incidences"]
    for name in ("map_below_65", "map_fall_30", "severe_pih"):
        assert (incidences[name]["count"], incidences[name]["n"]) == (flagged(every[name]).sum(), len(flagged(every[name])))
    assert incidences["highest_fc_above_100"]["count"] == (every.highest_fc > 100).sum()
    assert incidences["lowest_pas_below_100"]["n"] == every.lowest_pas.notna().sum()

    sampled = every.merge(pd.DataFrame(lowest_ranks(READING["figure_profiles"]), columns=KEYS))
    for name, entry in report["summary"].items():
        values, part = every[name].dropna(), sampled[name].dropna()
        assert entry["n"] == len(values) and entry["sampled"] == len(part), name
        for figure, expected in (("mean", values.mean()), ("sd", values.std()), ("min", values.min()),
                                 ("max", values.max()), ("p10", np.percentile(part, 10)), ("median", part.median()),
                                 ("p90", np.percentile(part, 90))):
            assert close(entry[figure], expected), (name, figure, entry[figure], expected)
    by_event = {entry["event"]: entry for entry in report["responses"]}
    assert set(by_event) == set(responses.event)
    for event, group in responses.groupby("event"):
        for column in ("map_change", "fc_change"):
            entry = by_event[event][column]
            assert entry["n"] == len(group) and close(entry["mean"], group[column].mean()), (event, column)
            assert close(entry["sd"], group[column].std() if len(group) > 1 else 0.0) and \
                close(entry["max"], group[column].max()), (event, column)


def test_monitor_rows_are_over_every_profile(made):
    whole, section = made["whole"], made["report"]["monitor"]
    sources = whole.monitor_profiles[KEYS + ["bp_source"]]
    shown = whole.monitor.merge(sources, on=KEYS)
    pressure = shown[shown.PAM.notna()]
    expected = {}
    for name, rows in (("artefacts_arterial", pressure[pressure.bp_source == "arterial"]),
                       ("artefacts_cuff", pressure[pressure.bp_source == "cuff"])):
        expected[name] = (100 * (rows.PAM_label != "ok").mean(), len(rows))
    for name, signal in (("artefacts_heart_rate", "FC"), ("artefacts_spo2", "SpO2")):
        labels = shown.loc[shown[f"{signal}_label"] != "missing", f"{signal}_label"]
        expected[name] = (100 * (labels != "ok").mean(), len(labels))
    cuff = pressure[pressure.bp_source == "cuff"]
    intervals = cuff.groupby(KEYS).Time.diff().dropna()
    cuff_profiles = (sources.bp_source == "cuff").sum()
    expected["cuff_interval"] = ((intervals / 60).median(), len(intervals))
    expected["cuff_gaps"] = (1000 * (intervals > 900).sum() / cuff_profiles, cuff_profiles)
    episodes = whole.episodes.merge(sources, on=KEYS)
    true = episodes[episodes.source == "true"]
    expected["hypotension_true"] = (100 * len(true[KEYS].drop_duplicates()) / len(sources), len(sources))
    for source in ("cuff", "arterial"):
        seen = episodes[(episodes.source == "monitor") & (episodes.bp_source == source)]
        of = (sources.bp_source == source).sum()
        expected[f"hypotension_{source}"] = (100 * len(seen[KEYS].drop_duplicates()) / of, of)
    # The cuff's errors against the true values and the false readings below 65, from the ok readings.
    ok = pressure[pressure.PAM_label == "ok"].merge(whole.series[KEYS + ["Time", "PAS", "PAM"]], on=KEYS + ["Time"],
                                                  suffixes=("", "_true"))
    for source in ("cuff", "arterial"):
        low = ok[(ok.bp_source == source) & (ok.PAM < 65)]
        expected[f"false_hypotension_{source}"] = (100 * (low.PAM_true >= 65).mean() if len(low) else None, len(low))
    cuff_low = ok[(ok.bp_source == "cuff") & (ok.PAM < 65)]
    expected["hypotension_cuff_ok"] = (100 * len(cuff_low[KEYS].drop_duplicates()) / cuff_profiles, cuff_profiles)
    readings = ok[ok.bp_source == "cuff"]
    for name, column, low, high in (("cuff_map_low", "PAM", -np.inf, 65), ("cuff_map_high", "PAM", 110, np.inf),
                                    ("cuff_sap_low", "PAS", -np.inf, 111), ("cuff_sap_high", "PAS", 111, np.inf)):
        band = readings[(readings[f"{column}_true"] >= low) & (readings[f"{column}_true"] < high)]
        expected[name] = ((band[column] - band[f"{column}_true"]).mean() if len(band) else None, len(band))
    error = (readings.PAM - readings.PAM_true).astype(float)
    by_profile = error.groupby([readings.surgery, readings.profile])
    within = ((error - by_profile.transform("mean")) ** 2).sum() / (len(error) - by_profile.ngroups)
    expected["cuff_error_between"] = (100 * (1 - within / error.var()), len(error))
    before = by_profile.shift(1)
    pairs = before.notna()
    expected["cuff_error_lag1"] = (np.corrcoef(before[pairs], error[pairs])[0, 1], int(pairs.sum()))
    for row in section["rows"]:
        value, n = expected[row["id"]]
        assert row["n"] == n and close(row["value"], value), (row["id"], row["value"], value)
    kinds = {(k["source"], k["kind"]): k["samples"] for k in section["artefacts_by_kind"]}
    assert kinds[("cuff", "motion")] == (cuff.PAM_label == "motion").sum()
    assert kinds[("SpO2", "probe")] == (shown.SpO2_label == "probe").sum()


def test_patients_figures_are_over_every_profile(made):
    section = made["report"]["patients"]
    frame = made["every"].merge(made["whole"].patients, on=KEYS)
    mix_rows = {row["label"]: row for row in section["case_mix"]}
    assert mix_rows["patients"]["value"] == len(frame)
    assert close(mix_rows["age, mean (SD)"]["value"], frame.age.mean())
    assert mix_rows["age, mean (SD)"]["sd"] == f"{frame.age.std():.1f}"
    for label, share in (("women (%)", frame.sex == "F"), ("BMI >= 30 (%)", frame.bmi >= 30), ("ASA II (%)", frame.asa == 2),
                         ("age >= 65 (%)", frame.age >= 65), ("beta_blocker (%)", frame.beta_blocker == 1)):
        assert close(mix_rows[label]["value"], 100 * share.mean()), label
    by_group = {row["group"]: row for rows in section["incidence"].values() for row in rows}
    for label, mask in (("50-64", (frame.age >= 50) & (frame.age < 65)), ("ASA III", frame.asa == 3),
                        ("with acei_arb", frame.acei_arb == 1), ("MAP >= 70", frame.map_begin >= 70)):
        chosen = frame[mask]
        assert by_group[label]["n"] == len(chosen), label
        assert close(by_group[label]["pih"], 100 * flagged(chosen.pih_sap_90_20).mean() if len(chosen) else None)
        assert close(by_group[label]["map_below_65"], 100 * flagged(chosen.map_below_65).mean() if len(chosen) else None)
    values = {row["id"]: row["value"] for row in section["rows"]}
    old = frame[frame.age >= 60]
    beta, without = frame[frame.beta_blocker == 1], frame[frame.beta_blocker == 0]
    for name, expected in (("sap_slope", 10 * np.polyfit(frame.age, frame.sap_begin, 1)[0]),
                           ("dap_slope_old", 10 * np.polyfit(old.age, old.dap_begin, 1)[0]),
                           ("pulse_pressure_slope", 10 * np.polyfit(frame.age, frame.sap_begin - frame.dap_begin, 1)[0]),
                           ("highest_fc_beta_blocker", beta.highest_fc.mean() - without.highest_fc.mean())):
        assert close(values[name], expected), (name, values[name], expected)
    # The odds ratios: those of the sample's profiles.
    sampled = frame.merge(pd.DataFrame(lowest_ranks(READING["figure_profiles"]), columns=KEYS))
    ratios = patients_report.odds_ratios(sampled, ["acei_arb", "beta_blocker", "calcium_channel_blocker"])
    assert section["odds_ratio_profiles"] == READING["figure_profiles"]
    assert [(r["predictor"], r["or"]) for r in section["odds_ratios"]] == [(k, pytest.approx(v[0])) for k, v in ratios.items()]


def test_two_processes_write_the_same_report(made, tmp_path):
    written = {}
    for jobs in ("1", "2"):
        html = tmp_path / jobs / "report.html"
        html.parent.mkdir()
        done = subprocess.run([os.environ["COHORT"], "report", made["folder"], "--html", str(html), "--jobs", jobs],
                              capture_output=True, text=True, timeout=240)
        assert done.returncode == 0, done.stderr
        written[jobs] = (html.read_bytes(), html.with_suffix(".json").read_bytes())
    assert written["1"] == written["2"]
    refused = subprocess.run([os.environ["COHORT"], "report", made["folder"], "--jobs", "0"],
                             capture_output=True, text=True, timeout=60)
    assert refused.returncode == 1 and "--jobs" in refused.stderr, refused.stderr
