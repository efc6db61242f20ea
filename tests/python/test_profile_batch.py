"""The report computes each batch's per-profile figures and responses at once (profile_batch.py): they
must be those of the per-profile definitions (per_profile_figures.py: profile_figures, profile_responses) to
the bit, with the same column types, on both sample surgeries with every layer on, and on profiles
made to sit on the edges: no samples, no events, landmarks missing or out of order, runs of low SpO2
at a profile's first or last sample beside another profile's, uneven sampling.

Environment: COHORT, DATA, DATABASES (sample_sets.py).
"""

import os

import numpy as np
import pandas as pd
import pytest

import per_profile_figures as reference
import sample_sets
from cohortkit import cohort_data, cohort_report, profile_batch

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
ROLES = cohort_report.read_references(os.path.join(ROOT, "docs", "realism.json"))["events"]
SIGNALS = ["FC", "PAS", "PAM", "PAD", "SpO2", "FeCO2", "FR", "temp", "FeHAL", "TOF"]


def per_profile(series: pd.DataFrame, events: pd.DataFrame) -> tuple:
    records, responses = [], []
    for key, profile in reference.split_profiles(series, events):
        records.append({"surgery": key[0], "profile": key[1], **reference.profile_figures(profile, ROLES)})
        responses += reference.profile_responses(profile)
    return (pd.DataFrame(records, columns=cohort_report.PROFILE_COLUMNS),
            pd.DataFrame(responses, columns=["event", "map_change", "fc_change"]))


def at_once(series: pd.DataFrame, events: pd.DataFrame) -> tuple:
    profiles = profile_batch.Profiles(series, events)
    with np.errstate(divide="ignore", invalid="ignore"):
        columns = profile_batch.figures(profiles, ROLES)
    frame = pd.DataFrame({"surgery": profiles.keys >> 32, "profile": profiles.keys & 0xFFFFFFFF, **columns},
                         columns=cohort_report.PROFILE_COLUMNS)
    return frame, profile_batch.responses(profiles).drop(columns="owner")


def assert_same(series: pd.DataFrame, events: pd.DataFrame) -> None:
    (expected, expected_responses), (got, got_responses) = per_profile(series, events), at_once(series, events)
    pd.testing.assert_frame_equal(got, expected, check_exact=True)
    pd.testing.assert_frame_equal(got_responses, expected_responses, check_exact=True)


@pytest.mark.parametrize("sample", sample_sets.SAMPLES)
def test_every_layer_on_both_surgeries(sample, tmp_path):
    folder = str(tmp_path / sample)
    sample_sets.make(folder, sample, "--surgeries", "12", "--profiles", "10", "--period", "60",
                     "--monitor", os.path.join(os.environ["DATA"], "monitor.json"),
                     "--population", sample_sets.sample_file(sample, "population.json"),
                     "--physiology", os.path.join(os.environ["DATA"], "physiology.json"),
                     "--clinician", os.path.join(os.environ["DATA"], "clinician.json"))
    data = cohort_data.load(folder)
    assert_same(data.series, data.events)


def edge_profiles() -> tuple:
    """Profiles drawn to hit the edges: 0 to 30 samples at uneven times (some shared), SpO2 often low,
    0 to 14 events of the landmarks' names (or another) in any order, some after the last sample."""
    rng = np.random.default_rng(7)
    names = [name for role in ROLES.values() for name in role] + ["Other"]
    series, events = [], []
    for profile in range(1, 41):
        count = 0 if profile % 10 == 3 else int(rng.integers(1, 31))
        times = np.sort(rng.choice(np.arange(0, 4000, 30), size=count, replace=False))
        if profile % 10 == 7 and count > 2:
            times[1] = times[0]  # two samples at one time
        rows = {"surgery": 1, "profile": profile, "Time": np.concatenate(([-1], times))}
        for name in SIGNALS:
            rows[name] = rng.uniform(40, 140, size=count + 1)
        rows["SpO2"] = rng.choice([85.0, 95.0], size=count + 1)
        rows["PAD"] = rows["PAM"] - rng.uniform(-5, 30, size=count + 1)  # sometimes above MAP or SAP
        series.append(pd.DataFrame(rows))
        if profile % 10 != 5:
            n = int(rng.integers(1, 15))
            events.append(pd.DataFrame({"surgery": 1, "profile": profile, "Time": rng.integers(0, 4400, size=n),
                                        "Event": rng.choice(names, size=n)}))
    series = pd.concat(series, ignore_index=True).astype({"Time": "int64"})
    events = pd.concat(events, ignore_index=True).astype({"Time": "int64", "Event": "string"})
    return series[["surgery", "profile", "Time", *SIGNALS]], events


def test_profiles_on_the_edges():
    series, events = edge_profiles()
    assert_same(series, events)
    # One batch of many profiles or each profile alone: the same figures.
    alone = [at_once(series[series.profile == p], events[events.profile == p])[0] for p in series.profile.unique()]
    pd.testing.assert_frame_equal(pd.concat(alone, ignore_index=True).astype(object),
                                  at_once(series, events)[0].astype(object), check_exact=True)


def test_a_profile_without_its_begin_row_is_named():
    series, events = edge_profiles()
    series = series[~((series.profile == 4) & (series.Time < 0))]
    with pytest.raises(ValueError, match="surgery 1, profile 4: no begin row"):
        profile_batch.Profiles(series, events)
