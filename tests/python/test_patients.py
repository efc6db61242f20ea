"""The patient layer (cohort generate --population) on data sets of both sample surgeries made in a
temporary folder: the loader's patients frame and its join, the case mix of each population file,
and, on 1,000 profiles of the hernia repair, the published gradients' signs and sizes as the report
computes them (docs/realism.json, rows "patients").

Environment: COHORT, the cohort program to run; DATA, the sample data (data/); DATABASES, the built
databases (build/data/).
"""

import json
import os
import subprocess

import pytest

import sample_sets
from cohortkit import cohort_data, cohort_report


def make(folder: str, sample: str, *options: str) -> None:
    sample_sets.make(folder, sample, "--population", sample_sets.sample_file(sample, "population.json"), *options)


@pytest.fixture(scope="module")
def sets(tmp_path_factory):
    base = tmp_path_factory.mktemp("sets")
    folders = {}
    for sample in sample_sets.SAMPLES:
        folders[sample] = str(base / sample)
        make(folders[sample], sample, "--surgeries", "40", "--profiles", "10", "--block", "15", "--seed", "5")
    return folders


@pytest.fixture(scope="module")
def gradients(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp("gradients") / "hernia")
    make(folder, "hernia", "--surgeries", "100", "--profiles", "10", "--block", "50", "--seed", "21")
    here = os.path.dirname(os.path.abspath(cohort_report.__file__))
    references = cohort_report.read_references(os.path.join(here, "realism.json"))
    report, _ = cohort_report.make_report(folder, references)
    return report["patients"]


@pytest.mark.parametrize("sample", sample_sets.SAMPLES)
def test_every_table_loads_and_the_patients_join_the_profiles(sets, sample):
    loaded = cohort_data.load(sets[sample])
    assert list(loaded.patients.columns) == ["surgery", "profile", "age", "sex", "height", "weight", "bmi", "asa",
                                             "acei_arb", "beta_blocker", "calcium_channel_blocker"]
    assert len(loaded.patients) == len(loaded.profiles) == 400
    joined = cohort_data.load(sets[sample], surgeries=[3, 17], join_patients=True).profiles
    assert len(joined) == 20 and joined[["age", "asa", "bmi"]].notna().all().all()
    assert set(loaded.patients.sex) <= {"F", "M"} and loaded.patients.asa.between(1, 4).all()
    assert ((loaded.patients.bmi - loaded.patients.weight / (loaded.patients.height / 100) ** 2).abs() < 0.06).all()
    # A patient of ASA I takes no chronic treatment.
    asa1 = loaded.patients[loaded.patients.asa == 1]
    assert not asa1[["acei_arb", "beta_blocker", "calcium_channel_blocker"]].any().any()


def test_case_mixes_follow_their_procedures(sets):
    hernia, chole = (cohort_data.load(sets[s]).patients for s in sample_sets.SAMPLES)
    assert (hernia.sex == "F").mean() < 0.15 < 0.6 < (chole.sex == "F").mean()
    assert hernia.age.mean() > chole.age.mean() + 5
    for patients in (hernia, chole):
        assert patients.age.between(18, 95).all()


def test_without_a_population_there_are_no_patients(tmp_path):
    folder = str(tmp_path / "plain")
    made = subprocess.run([os.environ["COHORT"], "generate", "--out", folder, "--surgeries", "2", "--profiles", "2",
                           "--quiet"], capture_output=True, text=True, timeout=120)
    assert made.returncode == 0, made.stderr
    assert cohort_data.load(folder).patients is None
    with pytest.raises(ValueError, match="made without a population file"):
        cohort_data.load(folder, join_patients=True)


def test_published_gradients(gradients):
    ratios = {r["predictor"]: r["or"] for r in gradients["odds_ratios"]}
    rows = {r["id"]: r["value"] for r in gradients["rows"]}
    # Post-induction hypotension: 1.03 per year (1.02-1.04) published; 1,000 profiles give about +-0.01.
    assert 1.015 <= ratios["age"] <= 1.05
    assert ratios["asa_III"] > 1.3 and ratios["bmi_30"] > 1.2 and ratios["acei_arb"] > 1.1
    # Beta-blockers: a lower highest heart rate (-11.5 bpm, -19.3 to -3.7) and a blunted intubation rise.
    assert -19.3 <= rows["highest_fc_beta_blocker"] <= -3.7
    assert rows["intubation_fc_rise_beta_blocker"] < 0
    # Systolic rises with age, diastolic falls after 60, the pulse pressure widens.
    assert rows["sap_slope"] > 1 and rows["pulse_pressure_slope"] > 1
    assert rows["dap_slope_old"] < 0 < rows["dap_slope_young"]
    by_age = {r["group"]: r["pih"] for r in gradients["incidence"]["age band"]}
    assert by_age["< 50"] < by_age["50-64"] < by_age[">= 65"]


@pytest.mark.parametrize("sample", sample_sets.SAMPLES)
def test_the_report_page_has_the_section(sets, sample, tmp_path):
    page = str(tmp_path / "report.html")
    made = subprocess.run([os.environ["COHORT"], "report", sets[sample], "--html", page], capture_output=True,
                          text=True, timeout=240)
    assert made.returncode == 0, made.stderr
    with open(page, encoding="utf-8") as f:
        text = f.read()
    assert "<h2>Patients</h2>" in text and 'id="figure-patients_pih_by_age"' in text
    with open(str(tmp_path / "report.json"), encoding="utf-8") as f:
        report = json.load(f)
    section = report["patients"]
    assert [r["id"] for r in section["rows"]][0] == "pih_or_age"
    assert sum(r["n"] for r in section["incidence"]["age band"]) == 400
    # The reference rows are those of the data set's procedure, named by its protocol file.
    procedures = {"hernia": "unilateral hernia repair", "cholecystectomy": "laparoscopic cholecystectomy"}
    assert report["procedure"]["name"] == procedures[sample]
    other = {"hernia": "laparoscopic cholecystectomy", "cholecystectomy": "unilateral hernia repair"}[sample]
    used = {row["id"] for row in report["table"]}
    operative = {"hernia": {"duration_tapp", "duration_tep"}, "cholecystectomy": {"duration_cholecystectomy"}}
    assert used & {"duration_tapp", "duration_tep", "duration_cholecystectomy"} == operative[sample]
    assert all(other in row["procedures"] for row in report["procedure"]["rows_left_out"])
    assert f"Procedure: {procedures[sample]}." in text
