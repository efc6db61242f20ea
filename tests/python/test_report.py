"""`cohort report` on a small data set: its report.json against figures computed here from the CSV rows
(standard library only), the data set left whole, its errors, and the page rendered by headless
chromium (no script error, every figure decoded, a screenshot).

Environment: COHORT, the cohort program.
"""

import csv
import gzip
import json
import math
import os
import re
import subprocess

import pytest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
from cohortkit import browser, cohort_report

with open(os.path.join(ROOT, "docs", "realism.json"), encoding="utf-8") as f:
    REFERENCES = json.load(f)
ROLES = REFERENCES["events"]
SURGERIES, PROFILES, BLOCK = 4, 5, 2


def cohort(*arguments, env=None):
    return subprocess.run([os.environ["COHORT"], *arguments], capture_output=True, text=True, timeout=300,
                          env={**os.environ, **(env or {})})


@pytest.fixture(scope="module")
def made(tmp_path_factory):
    """A data set of two parts and its report, written outside it."""
    root = tmp_path_factory.mktemp("report")
    folder, html = str(root / "set"), str(root / "out" / "page.html")
    done = cohort("generate", "--out", folder, "--surgeries", str(SURGERIES), "--profiles", str(PROFILES),
                  "--block", str(BLOCK), "--period", "60", "--jobs", "1", "--quiet")
    assert done.returncode == 0, done.stderr
    os.mkdir(root / "out")
    done = cohort("report", folder, "--html", html)
    assert done.returncode == 0, done.stderr
    with open(str(root / "out" / "page.json"), encoding="utf-8") as f:
        report = json.load(f)
    return {"root": root, "folder": folder, "html": html, "report": report}


# --- the figures, computed again from the rows ---------------------------------------------------

def read_rows(folder):
    """{(surgery, profile): {"events": [(t, name)], "begin": {...}, "samples": [(t, {...})]}}"""
    profiles = {}
    for part in sorted(d for d in os.listdir(folder) if d.startswith("part-")):
        with gzip.open(os.path.join(folder, part, "events.csv.gz"), "rt", newline="") as f:
            for row in csv.DictReader(f):
                key = (int(row["surgery"]), int(row["profile"]))
                profiles.setdefault(key, {"events": [], "samples": []})["events"].append((int(row["Time"]), row["Event"]))
        with gzip.open(os.path.join(folder, part, "series.csv.gz"), "rt", newline="") as f:
            for row in csv.DictReader(f):
                key = (int(row["surgery"]), int(row["profile"]))
                values = {p: float(value) for p, value in row.items() if p not in ("surgery", "profile", "Time")}
                if row["Time"] == "-1":
                    profiles[key]["begin"] = values
                else:
                    profiles[key]["samples"].append((int(row["Time"]), values))
    return profiles


def first(events, role):
    times = [t for t, name in events if name in ROLES[role]]
    return min(times) if times else None


def step_mean(samples, parameter, a, b):
    """Mean over [a, b] of the curve where each sample holds until the next one."""
    total = 0.0
    for i, (t, values) in enumerate(samples):
        end = samples[i + 1][0] if i + 1 < len(samples) else math.inf
        overlap = min(end, b) - max(t, a)
        if overlap > 0:
            total += values[parameter] * overlap
    return total / (b - a)


def value_at(samples, parameter, x, before=False):
    held = [v[parameter] for t, v in samples if (t < x if before else t <= x)]
    return held[-1] if held else None


def expected_profile(rows):
    events, samples, begin = rows["events"], rows["samples"], rows["begin"]
    hypnotic, intubation = first(events, "hypnotic"), first(events, "intubation")
    incision, dressing = first(events, "incision"), first(events, "dressing")
    induction = [v["PAM"] for t, v in samples if hypnotic <= t <= hypnotic + 600]
    anaesthesia = [v for t, v in samples if hypnotic <= t <= dressing]
    given = [name for t, name in events if t < intubation]
    pam_before = value_at(samples, "PAM", hypnotic, before=True)
    fc_twa = step_mean(samples, "FC", hypnotic, dressing)
    return {
        "twa_map": step_mean(samples, "PAM", hypnotic, dressing),
        "fc_change": fc_twa - begin["FC"],
        "map_nadir_10": min(induction),
        "map_fall_10_pct": 100 * (begin["PAM"] - min(induction)) / begin["PAM"],
        "severe_pih": any(p < 60 or (p < 70 and p < 0.6 * begin["PAM"]) for p in induction),
        "map_below_65": min(induction) < 65,
        "map_fall_30": min(induction) < 0.7 * begin["PAM"],
        "lowest_pas": min(v["PAS"] for v in anaesthesia),
        "highest_fc": max(v["FC"] for v in anaesthesia),
        "intubation_peak_map": max(v["PAM"] for t, v in samples if intubation < t <= intubation + 300),
        "hypnotic_map_change_pct": 100 * (value_at(samples, "PAM", hypnotic + 300) - pam_before) / pam_before,
        "surgery_minutes": (dressing - incision) / 60,
        "total_minutes": (max(t for t, _ in events) - min(t for t, _ in events)) / 60,
        "sufentanil": any(name in ROLES["sufentanil"] for name in given),
        "no_opioid": not any(name in ROLES["opioids"] for name in given),
        **coherence([v for _, v in samples]),
        **expected_signals(events, samples),
    }


def expected_signals(events, samples):
    """The figures of the further signals (SpO2, FeCO2, FR, temp, FeHAL, TOF)."""
    at = {role: first(events, role) for role in ROLES}
    episodes = []  # start times of the runs of SpO2 below 90 % held 2 min or more
    start = None
    for i, (t, v) in enumerate(samples):
        if v["SpO2"] < 90 and start is None:
            start = t
        if start is not None and (i + 1 == len(samples) or samples[i + 1][1]["SpO2"] >= 90):
            end = samples[i + 1][0] if i + 1 < len(samples) else t
            if end - start >= 120:
                episodes.append(start)
            start = None
    before = value_at(samples, "FeCO2", at["insufflation"], before=True)
    temp_end = value_at(samples, "temp", at["dressing"])
    tof = value_at(samples, "TOF", at["extubation"])
    return {
        "spo2_hypoxaemia": bool(episodes), "spo2_episodes": len(episodes),
        "spo2_episodes_ie": sum(at["hypnotic"] <= s < at["incision"] or s >= at["dressing"] for s in episodes),
        "feco2_rise_pct": 100 * (value_at(samples, "FeCO2", at["insufflation"] + 1800) - before) / before,
        "fr_ventilated": step_mean(samples, "FR", at["ventilation"] + 120, at["extubation"]),
        "temp_end": temp_end, "temp_end_below_36": temp_end < 36,
        "fehal_maintenance": step_mean(samples, "FeHAL", at["sevoflurane"] + 900, at["sevoflurane_stop"]),
        "tof_extubation": tof, "tof_extubation_below_90": tof < 90,
    }


def coherence(samples):
    """How the pressures of the samples sit together (the samples as dicts of FC, PAS, PAM, PAD)."""
    factors = [(v["PAM"] - v["PAD"]) / (v["PAS"] - v["PAD"]) for v in samples if v["PAS"] > v["PAD"]]
    return {"samples": len(samples),
            "map_outside": sum(not v["PAD"] <= v["PAM"] <= v["PAS"] for v in samples),
            "pas_not_above": sum(v["PAS"] <= v["PAD"] for v in samples),
            "form_factor": mean(factors) if factors else math.nan}


def responses(profiles, names):
    """MAP changes 5 minutes after every event named in `names`."""
    out = []
    for rows in profiles.values():
        samples = rows["samples"]
        for t, name in rows["events"]:
            if name in names and t + 300 <= samples[-1][0] and value_at(samples, "PAM", t, before=True) is not None:
                out.append(value_at(samples, "PAM", t + 300) - value_at(samples, "PAM", t, before=True))
    return out


def mean(values):
    return sum(values) / len(values) if values else None


def close(a, b):
    return a is None and b is None or a is not None and b is not None and math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-9)


# --- the tests --------------------------------------------------------------------------------------

def test_per_profile_figures_match(made):
    profiles = read_rows(made["folder"])
    columns = made["report"]["profiles"]
    assert len(columns["surgery"]) == SURGERIES * PROFILES
    for i, key in enumerate(zip(columns["surgery"], columns["profile"])):
        for name, value in expected_profile(profiles[key]).items():
            assert close(columns[name][i], value) if isinstance(value, float) else columns[name][i] == value, \
                (key, name, columns[name][i], value)


def test_incidences_responses_and_table_match(made):
    report = made["report"]
    profiles = read_rows(made["folder"])
    expected = {key: expected_profile(rows) for key, rows in profiles.items()}
    for name in ("map_below_65", "map_fall_30", "severe_pih"):
        assert report["incidences"][name]["count"] == sum(e[name] for e in expected.values()), name
    assert report["incidences"]["highest_fc_above_100"]["count"] == sum(e["highest_fc"] > 100 for e in expected.values())
    assert report["incidences"]["lowest_pas_below_100"]["count"] == sum(e["lowest_pas"] < 100 for e in expected.values())

    ephedrine = responses(profiles, ROLES["ephedrine"])
    by_event = {entry["event"]: entry for entry in report["responses"]}
    assert by_event["Ephedrine"]["map_change"]["n"] == len(ephedrine)
    assert close(by_event["Ephedrine"]["map_change"]["mean"], mean(ephedrine))
    assert by_event["Propofol"]["kind"] == "drug" and by_event["Skin incision"]["kind"] == "gesture"

    sufentanil = [e for e in expected.values() if e["sufentanil"]]
    values = {
        "twa_map": mean([e["twa_map"] for e in expected.values()]),
        "severe_pih": 100 * mean([e["severe_pih"] for e in expected.values()]),
        "pih_fall_30_sufentanil": 100 * mean([e["map_fall_30"] for e in sufentanil]) if sufentanil else None,
        "fc_change": mean([e["fc_change"] for e in expected.values()]),
        "intubation_sufentanil": mean([e["intubation_peak_map"] for e in sufentanil]),
        "intubation_no_opioid": mean([e["intubation_peak_map"] for e in expected.values() if e["no_opioid"]]),
        "ephedrine_map": mean(ephedrine),
        "propofol_map": mean([e["hypnotic_map_change_pct"] for e in expected.values()]),
        "duration_tapp": mean([e["surgery_minutes"] for e in expected.values()]),
        "duration_tep": mean([e["surgery_minutes"] for e in expected.values()]),
        "map_outside_pressures": 100 * sum(e["map_outside"] for e in expected.values()) /
        sum(e["samples"] for e in expected.values()),
        "pas_not_above_pad": 100 * sum(e["pas_not_above"] for e in expected.values()) /
        sum(e["samples"] for e in expected.values()),
        "form_factor": mean([e["form_factor"] for e in expected.values()]),
        "spo2_hypoxaemia": 100 * mean([e["spo2_hypoxaemia"] for e in expected.values()]),
        "spo2_episodes_induction_emergence": 100 * sum(e["spo2_episodes_ie"] for e in expected.values()) /
        episodes if (episodes := sum(e["spo2_episodes"] for e in expected.values())) else None,
        "feco2_insufflation": mean([e["feco2_rise_pct"] for e in expected.values()]),
        "fr_ventilated": mean([e["fr_ventilated"] for e in expected.values()]),
        "temp_end_below_36": 100 * mean([e["temp_end_below_36"] for e in expected.values()]),
        "fehal_maintenance": mean([e["fehal_maintenance"] for e in expected.values()]),
        "tof_residual_block": 100 * mean([e["tof_extubation_below_90"] for e in expected.values()]),
    }
    rows = {row["id"]: row for row in report["table"]}
    applies, _ = cohort_report.rows_for(REFERENCES["references"], "unilateral hernia repair")
    assert set(rows) == {reference["id"] for reference in applies}
    for reference in applies:
        row, value = rows[reference["id"]], values[reference["id"]]
        assert close(row["value"], value), (reference["id"], row["value"], value)
        if reference.get("not_comparable") or value is None:
            verdict = "not comparable"
        else:
            verdict = "inside" if reference["low"] <= value <= reference["high"] else "outside"
        assert row["verdict"] == verdict, reference["id"]
        assert row["source"] in report["sources"]


def test_pressure_coherence_counts_each_fault():
    """The sample data derive MAP, so its counts are 0 there: here a profile with each fault."""
    import numpy as np
    import per_profile_figures as reference
    samples = [{"PAS": 120, "PAM": 90, "PAD": 70}, {"PAS": 120, "PAM": 125, "PAD": 70},
               {"PAS": 80, "PAM": 60, "PAD": 70}, {"PAS": 70, "PAM": 70, "PAD": 70}, {"PAS": 60, "PAM": 65, "PAD": 70}]
    arrays = {p: np.array([v[p] for v in samples], dtype=float) for p in ("PAS", "PAM", "PAD")}
    figures = reference.pressure_coherence(arrays["PAS"], arrays["PAM"], arrays["PAD"])
    assert figures == {"samples": 5, "map_outside": 3, "pas_not_above": 2, "form_factor": pytest.approx(0.5 / 3)}
    assert figures == {**coherence(samples), "form_factor": pytest.approx(coherence(samples)["form_factor"])}


@pytest.mark.parametrize("times, spo2, starts", [
    ([0, 60, 120, 180], [95, 89, 89, 95], [60]),          # two samples held 2 min
    ([0, 60, 120, 180], [95, 89, 95, 89], []),            # 1 min each, apart
    ([0, 60, 120], [95, 89, 89], []),                     # the last sample holds nothing after it
    ([0, 30, 60, 90, 120], [89, 89.9, 89, 89, 89], [0]),  # 89.9 is below 90 too: one run of 2 min
    ([0, 360, 720], [89, 95, 95], [0]),                   # one sample held 6 min at a period of 360 s
])
def test_hypoxaemia_runs_last_two_minutes(times, spo2, starts):
    import numpy as np
    import per_profile_figures as reference
    assert reference.low_runs(np.array(times, dtype=float), np.array(spo2, dtype=float), 90, 120) == starts


def test_the_data_set_stays_whole(made, tmp_path):
    # Default page inside DIR, beside the parts: verify still passes.
    folder = made["folder"]
    before = sorted(os.listdir(folder))
    done = cohort("report", folder)
    assert done.returncode == 0, done.stderr
    assert sorted(os.listdir(folder)) == sorted(before + ["report.html", "report.json"])
    verified = cohort("verify", folder)
    assert verified.returncode == 0, verified.stdout + verified.stderr


@pytest.mark.parametrize("case, page, env, message", [
    ("not a data set", None, {}, "not a cohort data set"),
    ("no interpreter", None, {"COHORT_PYTHON": "/nonexistent/python3"}, "cannot run /nonexistent/python3"),
    ("no folder for the page", "missing/page.html", {}, "missing/page.json: No such file or directory"),
    ("a page named like its figures", "page.json", {}, "give a page ending in .html"),
])
def test_errors(made, tmp_path, case, page, env, message):
    # The first two on an empty folder, the others on the data set (whose parts stay as they were).
    folder = str(tmp_path) if page is None else made["folder"]
    before = sorted(os.listdir(folder))
    done = cohort("report", folder, *(["--html", str(tmp_path / page)] if page else []), env=env)
    assert done.returncode == 2, case
    assert done.stderr.startswith("ERROR: ") and message in done.stderr, done.stderr
    assert sorted(os.listdir(folder)) == before
    assert os.listdir(tmp_path) == []


def test_page_renders_in_a_browser(made):
    with open(made["html"], encoding="utf-8") as f:
        page = f.read()
    # Self-contained: nothing fetched from anywhere.
    assert not re.search(r'(src|href)="(https?:|//)', page) and "<link" not in page
    work = str(made["root"] / "browser")
    os.mkdir(work)
    dom = browser.dump_dom(made["html"], work)
    root_tag = re.search(r"<html[^>]*>", dom)
    assert root_tag, dom[:500]
    attributes = dict(re.findall(r'data-([a-z-]+)="(\d+)"', root_tag.group(0)))
    figures = made["report"]["figures"]
    assert attributes.get("errors") == "0", attributes
    assert attributes.get("images") == attributes.get("images-loaded") == str(len(figures)), attributes
    for figure in figures:
        assert f'id="figure-{figure["id"]}"' in dom, figure["id"]
    shot = os.path.join(work, "page.png")
    browser.screenshot(made["html"], shot, work)
    with open(shot, "rb") as f:
        image = f.read()
    assert image[:8] == b"\x89PNG\r\n\x1a\n" and len(image) > 20000


def test_no_module_imports_one_that_imports_it_back():
    """The package's modules import each other without a circle (the HTML parts live in a leaf module)."""
    import ast
    import cohortkit
    package = os.path.dirname(cohortkit.__file__)
    imports = {}
    for name in sorted(f[:-3] for f in os.listdir(package) if f.endswith(".py")):
        with open(os.path.join(package, name + ".py"), encoding="utf-8") as f:
            tree = ast.parse(f.read())
        imports[name] = {alias.name if node.module is None else node.module.split(".")[0]
                         for node in ast.walk(tree) if isinstance(node, ast.ImportFrom) and node.level == 1
                         for alias in node.names}
    def reaches(start, target, seen):
        return any(n == target or (n not in seen and reaches(n, target, seen | {n})) for n in imports.get(start, ()))
    assert [name for name in imports if reaches(name, name, set())] == []
