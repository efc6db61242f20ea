"""The clinician layer (cohort generate --clinician) with the sample policy (data/clinician.json) on
both sample surgeries, 300 profiles each at 60 s, made in a temporary folder with the monitor: the
loader's actions table beside the monitor's, each action's value and label those the monitor had on
display, and the checks of the policy's effect: the mean pressure shown before a vasopressor, none
given above 90 mmHg, no relaxant once the closure starts, some treatments of artefacts; without
the monitor (the rules on the true values), episodes of mean pressure under 65 mmHg shorter than
without the layer (their 90th percentile; their median, 2 or 3 min at 60 s, no longer); the ventilator's
rate raised on a high end-tidal CO2, which then falls; and, with the physiology layer's block
(data/physiology.json), the relaxant re-doses deepening the block, none in the last 20 min before the
closure, the reversal given only between the closure and the extubation on a low ratio, and the block
at extubation inside the report's ranges.

Environment: COHORT, the cohort program to run; DATA, the sample data (data/); DATABASES, the built
databases (build/data/).
"""

import os

import numpy as np
import pytest

import sample_sets
from cohortkit import cohort_data, cohort_report, plot_profile, report_page


def make(folder: str, sample: str, *options: str) -> None:
    sample_sets.make(folder, sample, "--surgeries", "60", "--profiles", "5", "--block", "30", "--period", "60",
                     "--seed", "5", *options)


@pytest.fixture(scope="module", params=sample_sets.SAMPLES)
def folders(request, tmp_path_factory):
    base = tmp_path_factory.mktemp(request.param)
    policy = os.path.join(os.environ["DATA"], "clinician.json")
    make(str(base / "plain"), request.param)
    make(str(base / "layer"), request.param, "--clinician", policy,
         "--monitor", os.path.join(os.environ["DATA"], "monitor.json"))
    # Without a monitor the rules read the true values.
    make(str(base / "true"), request.param, "--clinician", policy)
    # The clinician's relaxant and reversal act on the physiology layer's block.
    make(str(base / "block"), request.param, "--clinician", policy,
         "--physiology", os.path.join(os.environ["DATA"], "physiology.json"))
    return str(base / "plain"), str(base / "layer"), str(base / "true"), str(base / "block")


@pytest.fixture(scope="module")
def sets(folders):
    return tuple(cohort_data.load(folder) for folder in folders)


def low_runs(series):
    """The lengths (samples) of the runs of mean pressure under 65 mmHg of every profile."""
    runs = []
    for _, profile in series[series.Time >= 0].groupby(["surgery", "profile"]):
        run = 0
        for low in profile.PAM.values < 65:
            if low:
                run += 1
            elif run:
                runs.append(run)
                run = 0
        if run:
            runs.append(run)
    return np.array(runs)


def on_display(monitor, parameter):
    """The monitor's rows with the value of `parameter` on display at each sample and its label: the last
    value shown (the table's empty cells between readings carry none)."""
    shown = monitor[["surgery", "profile", "Time"]].copy()
    read = monitor[parameter].notna()
    shown["value"] = monitor[parameter].groupby([monitor.surgery, monitor.profile]).ffill()
    shown["label"] = monitor[f"{parameter}_label"].astype(object).where(read).groupby(
        [monitor.surgery, monitor.profile]).ffill()
    return shown.set_index(["surgery", "profile", "Time"])


def test_the_actions_load_and_act_as_the_policy_says(sets):
    plain, layer, on_true_values, _ = sets
    assert list(on_true_values.clinician_actions.columns) == ["surgery", "profile", "rule", "parameter", "value",
                                                              "fired", "placed", "event"]
    assert plain.clinician_actions is None
    actions = layer.clinician_actions
    assert list(actions.columns) == ["surgery", "profile", "rule", "parameter", "value", "label", "fired", "placed",
                                     "event"]
    assert layer.monitor is not None and len(layer.profiles) == 300
    assert (actions.placed >= actions.fired).all()
    # Each action read what the monitor had on display at the sample that fired it.
    for parameter, mine in actions.groupby("parameter"):
        shown = on_display(layer.monitor, parameter).loc[list(zip(mine.surgery, mine.profile, mine.fired))]
        assert (shown.value.values == mine.value.values).all(), parameter
        assert (shown.label.values == mine.label.values).all(), parameter
    # Some were given on an artefact (a false alarm acted on), most on a value labelled ok.
    assert 0 < (actions.label != "ok").mean() < 0.5
    # Vasopressors: given at a low pressure shown, never above 90 mmHg.
    vaso = actions[actions.event == "ADG-epheb01"]
    assert len(vaso) > 50 and vaso.value.max() < 90
    pam = on_display(layer.monitor, "PAM").value
    # The samples of the 3 min before each is given.
    before = [pam[(a.surgery, a.profile, t)] for a in vaso.itertuples()
              for t in range((a.placed - 180 + 59) // 60 * 60, a.placed, 60) if (a.surgery, a.profile, t) in pam.index]
    assert np.median(before) < 70
    # Relaxants: never once the closure has started.
    closure = layer.events[layer.events.Event == "Closure"].groupby(["surgery", "profile"]).Time.min()
    relaxants = actions[actions.event.isin(["ADG-cisab01", "ADG-atrab01"])]
    assert len(relaxants) > 0
    assert (relaxants.placed.values < closure.loc[list(zip(relaxants.surgery, relaxants.profile))].values).all()
    # The grammar's ephedrine is the clinician's now: its events are rows of `events`, with their source.
    assert "source" not in plain.events.columns
    scheduled = layer.events[layer.events.source == "scheduled"]
    assert (plain.events.Event == "Ephedrine").any() and not (scheduled.Event == "Ephedrine").any()
    given = layer.events[layer.events.source == "clinician"]
    assert set(layer.events.source) == {"scheduled", "clinician"}
    assert (given.groupby(["surgery", "profile"]).size() == actions.groupby(["surgery", "profile"]).size()).all()
    assert list(given.Time) == list(actions.sort_values(["surgery", "profile", "placed"], kind="stable").placed)


def test_hypotension_ends_sooner(sets):
    # On the true values: with what a cuff shows every 3 to 5 min, a clinician sees most episodes late.
    plain, _, layer, _ = sets
    without, with_layer = low_runs(plain.series), low_runs(layer.series)
    assert np.percentile(with_layer, 90) < np.percentile(without, 90)
    assert np.median(with_layer) <= np.median(without)


def test_the_ventilator_is_raised_on_a_high_end_tidal_co2(sets):
    plain, layer, on_true_values = sets[:3]
    for data in (layer, on_true_values):
        vent = data.clinician_actions[data.clinician_actions.event == "AGE-vent01"]
        # Fired on a value above the clinician's level (42-45 mmHg), shown or true.
        assert len(vent) > 50 and (vent.value > 42).all()
    series = on_true_values.series.set_index(["surgery", "profile", "Time"])
    vent = on_true_values.clinician_actions[on_true_values.clinician_actions.event == "AGE-vent01"]

    def at(action, seconds_after):
        """FeCO2 and FR of the first sample at or after `seconds_after` the action is given."""
        key = (action.surgery, action.profile, (action.placed + 59) // 60 * 60 + seconds_after)
        return series.loc[key, ["FeCO2", "FR"]] if key in series.index else None

    changes = [(at(a, 1200).FeCO2 - a.value, at(a, 0).FR - series.loc[(a.surgery, a.profile, a.fired), "FR"])
               for a in vent.itertuples() if at(a, 1200) is not None]
    co2, rate = np.array(changes).T
    # The rate goes up at once; end-tidal CO2 falls over the next minutes (by 12-18 % of its value).
    assert len(co2) > 50 and (rate > 0).all()
    assert np.median(co2) < -4 and (co2 < 0).mean() > 0.9
    # The time spent above 45 mmHg falls to a fraction of what it is without the clinician.
    def minutes_above_45(data):
        return (data.series[data.series.Time >= 0].FeCO2 > 45).groupby(
            [data.series.surgery, data.series.profile]).sum().mean()
    assert minutes_above_45(on_true_values) < minutes_above_45(plain) / 3
    given = on_true_values.events[on_true_values.events.Event == "Ventilator change: respiratory rate raised"]
    assert (given.source == "clinician").all() and len(given) == len(vent)
    # The change lasts to the end of the anaesthetic: the agent's stop marker takes it back (the rate at
    # once, having no ramp), so 2 min after it the rate is the one without the clinician, but for the
    # single-precision steps of its taking back.
    stop = on_true_values.events[on_true_values.events.Event == "stop sevoflurane"].groupby(
        ["surgery", "profile"]).Time.min().rename("stop")
    late = [data.series.join(stop, on=["surgery", "profile"]).query("Time >= stop + 120")
            for data in (plain, on_true_values)]
    assert len(late[0]) > 1000 and np.allclose(late[0].FR.values, late[1].FR.values, rtol=0, atol=1e-3)


def first_time(events, name, actions):
    """The first time of event `name` in the profile of each action."""
    first = events[events.Event == name].groupby(["surgery", "profile"]).Time.min()
    return first.loc[list(zip(actions.surgery, actions.profile))].values


def test_the_relaxant_and_the_reversal_act_on_the_block(folders, sets):
    block = sets[3]
    actions, events = block.clinician_actions, block.events
    tof = block.series.set_index(["surgery", "profile", "Time"]).TOF
    # Each re-dose deepens the block: within 10 min the ratio falls below the one at its sample.
    relaxants = actions[actions.event.isin(["ADG-cisab01", "ADG-atrab01"])]
    assert len(relaxants) > 100
    assert (relaxants.placed.values <= first_time(events, "Closure", relaxants) - 20 * 60).all()
    for a in relaxants.itertuples():
        at = (a.placed + 59) // 60 * 60
        later = [tof.get((a.surgery, a.profile, at + 60 * m)) for m in range(1, 11)]
        assert min(v for v in later if v is not None) < tof[(a.surgery, a.profile, at)], a
    # The reversal: the grammar's neostigmine is the clinician's, given once at most, from the closure
    # on, before the extubation, on a ratio below the policy's highest level (50 %).
    reversals = actions[actions.event == "ADG-neos01"]
    assert 0.2 < len(reversals) / len(block.profiles) < 0.8
    assert reversals.groupby(["surgery", "profile"]).size().max() == 1
    assert (reversals.fired.values >= first_time(events, "Closure", reversals)).all()
    assert (reversals.placed.values < first_time(events, "Extubation", reversals)).all()
    assert (reversals.parameter == "TOF").all() and reversals.value.max() < 50
    scheduled = events[events.source == "scheduled"]
    assert not (scheduled.Event == "Neostigmine").any()
    # The block at extubation inside the report's ranges (residual block, below 70 % and 20 %, the
    # recovery), a share of profiles within twice its standard error of its range.
    here = os.path.dirname(os.path.abspath(cohort_report.__file__))
    report, _ = cohort_report.make_report(folders[3], cohort_report.read_references(os.path.join(here, "realism.json")))
    rows = {row["id"]: row for row in report["table"] + report["physiology"]["rows"]}
    for name in ("tof_residual_block", "tof_below_70", "tof_below_20", "tof_recovery"):
        row = rows[name]
        share = row["value"] / 100
        margin = 200 * np.sqrt(share * (1 - share) / report["profile_count"]) if row["unit"].startswith("% of") else 0
        assert row["low"] - margin <= row["value"] <= (np.inf if row["high"] is None else row["high"] + margin), row


def test_the_report_has_a_clinician_section(folders, sets):
    here = os.path.dirname(os.path.abspath(cohort_report.__file__))
    references = cohort_report.read_references(os.path.join(here, "realism.json"))
    (plain, _), (layer, images) = (cohort_report.make_report(folder, references) for folder in folders[:2])
    assert "clinician" not in plain
    section = layer["clinician"]
    assert section["profiles"] == 300
    figures = {f["figure"]: f for f in section["figures"]}
    minutes = (sets[1].series[sets[1].series.Time >= 0].assign(low=lambda d: d.PAM < 65)
               .groupby(["surgery", "profile"]).low.sum())
    assert figures["minutes_below_65"]["median"] == minutes.median()
    assert figures["episode_minutes"]["n"] == len(low_runs(sets[1].series))
    assert 0 < figures["to_treatment"]["n"] and figures["to_treatment"]["q1"] >= 0
    assert figures["map_before"]["median"] < 75 and 0 < section["episodes_treated_percent"] < 100
    assert [r["id"] for r in section["rows"]] == ["clinician_minutes_below_65", "clinician_to_treatment"]
    assert sum(section["actions"].values()) == len(sets[1].clinician_actions)
    assert section["on_artefact"] == (sets[1].clinician_actions.label != "ok").sum() > 0
    assert "given on an artefact" in report_page.page(layer, images, "report.json")
    assert "<h2>Clinician</h2>" in report_page.page(layer, images, "report.json")


def test_the_plot_marks_the_clinicians_events(folders, sets, tmp_path):
    actions = sets[1].clinician_actions
    first = actions.iloc[0]
    mine = actions[(actions.surgery == first.surgery) & (actions.profile == first.profile)]
    marks = plot_profile.clinician_marks(mine, int(first.profile))
    assert marks == [(int(a.placed), f"{a.event} ({a.rule})") for a in mine.itertuples()] and marks
    assert plot_profile.clinician_marks(sets[0].clinician_actions, 1) == []
    out = tmp_path / "profile.png"
    plot_profile.plot_profile(folders[1], int(first.surgery), int(first.profile), str(out))
    assert out.stat().st_size > 10_000
