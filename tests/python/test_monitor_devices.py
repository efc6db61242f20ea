"""The monitor as devices behave, on a few hundred profiles of each sample surgery at 60 s with the
sample monitor file: the cuff's error (a bias of the profile, a part that follows from reading to
reading, a term of the pressure level), the arterial line's form factor, artefacts limited to phases
of the surgery and a signal shown only once its probe is placed; and the report's rows of them.

Environment: COHORT, the cohort program; DATA, the source tree's data folder; DATABASES, the build's
data folder (the databases of each sample surgery).
"""

import json
import os
import subprocess

import numpy as np
import pytest

from cohortkit import cohort_data, cohort_report

DATA, DATABASES = os.environ.get("DATA", ""), os.environ.get("DATABASES", "")
MONITOR_FILE = os.path.join(DATA, "monitor.json")


@pytest.fixture(scope="module", params=["hernia", "cholecystectomy"])
def data(request, tmp_path_factory):
    surgery = request.param
    inputs, databases = os.path.join(DATA, surgery), os.path.join(DATABASES, surgery)
    folder = str(tmp_path_factory.mktemp(surgery) / "set")
    done = subprocess.run(
        [os.environ["COHORT"], "generate", "--out", folder, "--surgeries", "30", "--profiles", "10", "--period", "60",
         "--seed", "3", "--jobs", "2", "--quiet", "--grammar", os.path.join(inputs, "grammar.json"),
         "--patient", os.path.join(inputs, "patient.txt"), "--intervals", os.path.join(inputs, "intervals.txt"),
         "--protocol", os.path.join(inputs, "protocol.json"), "--monitor", MONITOR_FILE,
         *(f"--{kind}={os.path.join(databases, kind)}" for kind in ("drugs", "gestures", "descriptors"))],
        capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    loaded = cohort_data.load(folder)
    series = loaded.series[loaded.series["Time"] >= 0]
    joined = loaded.monitor.merge(loaded.monitor_profiles, on=["surgery", "profile"]).merge(
        series, on=["surgery", "profile", "Time"], suffixes=("", "_true"))
    return folder, loaded, joined


@pytest.fixture(scope="module")
def rows(data):
    """The report's monitor rows by id."""
    references = cohort_report.read_references(os.path.join(os.path.dirname(cohort_report.__file__), "realism.json"))
    report, _ = cohort_report.make_report(data[0], references)
    return {row["id"]: row for row in report["monitor"]["rows"]}


def ok_readings(joined, source):
    return joined[(joined["bp_source"] == source) & (joined["PAM_label"] == "ok")]


def test_cuff_error_is_a_profile_bias_that_follows_readings_and_the_level(data):
    _, _, joined = data
    cuff = ok_readings(joined, "cuff")
    error = cuff["PAM"] - cuff["PAM_true"]
    by_profile = error.groupby([cuff["surgery"], cuff["profile"]])
    within = ((error - by_profile.transform("mean")) ** 2).sum() / (len(error) - by_profile.ngroups)
    assert 1 - within / error.var() >= 0.3
    before = by_profile.shift(1)
    assert np.corrcoef(before[before.notna()], error[before.notna()])[0, 1] >= 0.3
    # higher than the line in hypotension, lower in hypertension; the systolic's crossover at 111 mmHg
    assert error[cuff["PAM_true"] < 65].mean() > 0 > error[cuff["PAM_true"] >= 110].mean()
    systolic = cuff["PAS"] - cuff["PAS_true"]
    assert systolic[cuff["PAS_true"] < 111].mean() > 0 > systolic[cuff["PAS_true"] >= 111].mean()
    # the systolic and diastolic errors near their published spreads (the file's cuff_error_sd), with the
    # short-term variability and the level term beside them
    with open(MONITOR_FILE, encoding="utf-8") as f:
        parameters = json.load(f)["parameters"]
    for name in ("PAS", "PAD"):
        spread = (cuff[name] - cuff[f"{name}_true"]).std()
        assert abs(spread - parameters[name]["cuff_error_sd"]) < 2, (name, spread)


def test_cuff_shows_hypotension_near_the_true_share(data, rows):
    _, loaded, joined = data
    cuff = ok_readings(joined, "cuff")
    profiles = loaded.monitor_profiles
    cuff_profiles = profiles[profiles["bp_source"] == "cuff"][["surgery", "profile"]]
    true = loaded.episodes[loaded.episodes["source"] == "true"][["surgery", "profile"]].drop_duplicates()
    true_share = 100 * len(true.merge(cuff_profiles)) / len(cuff_profiles)
    shown_share = 100 * len(cuff[cuff["PAM"] < 65][["surgery", "profile"]].drop_duplicates()) / len(cuff_profiles)
    assert abs(shown_share - true_share) <= 15, (shown_share, true_share)
    assert rows["hypotension_cuff_ok"]["value"] == pytest.approx(shown_share)


def test_arterial_line_at_the_invasive_form_factor(data):
    _, _, joined = data
    line = ok_readings(joined, "arterial")
    line = line[(line["PAS_label"] == "ok") & (line["PAD_label"] == "ok")]
    form = (line["PAM"] - line["PAD"]) / (line["PAS"] - line["PAD"])
    assert 0.33 < form.mean() < 0.36, form.mean()


def test_artefacts_and_signals_in_their_phases(data):
    _, loaded, joined = data
    events = loaded.events.groupby(["surgery", "profile", "Event"])["Time"].min().unstack()
    timed = joined.join(events[["Skin incision", "Closure", "Temperature probe"]], on=["surgery", "profile"])
    cautery = timed[timed["FC_label"] == "cautery"]
    assert len(cautery) and (cautery["Time"] >= cautery["Skin incision"]).all()
    # an onset before the closure, lasting at most 60 s
    assert (cautery["Time"] < cautery["Closure"] + 60).all()
    probe = timed["temp_label"] != "missing"
    assert probe.any() and (timed["Time"][probe] >= timed["Temperature probe"][probe]).all()
    assert (probe == (timed["Time"] >= timed["Temperature probe"])).all()


def test_report_rows(data, rows):
    """The report's rows of the cuff's errors against the tables, inside the published signs."""
    _, _, joined = data
    for name in ("cuff_map_low", "cuff_map_high", "cuff_sap_low", "cuff_sap_high"):
        assert rows[name]["verdict"] == "inside", rows[name]
    cuff = ok_readings(joined, "cuff")
    low = cuff[cuff["PAM_true"] < 65]
    assert rows["cuff_map_low"]["value"] == pytest.approx((low["PAM"] - low["PAM_true"]).mean())
    assert rows["cuff_error_between"]["value"] >= 30 and rows["cuff_error_lag1"]["value"] >= 0.3
    shown_low = cuff[cuff["PAM"] < 65]
    assert rows["false_hypotension_cuff"]["n"] == len(shown_low)
    assert rows["false_hypotension_cuff"]["value"] == pytest.approx(100 * (shown_low["PAM_true"] >= 65).mean())
