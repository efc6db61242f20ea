"""Event names as the event databases hold them, whatever they contain, through a data set's CSV files:
a data set of each sample surgery read by cohort_data.load and by a bare pd.read_csv, and its report;
names holding commas, quotes, line ends and non-ASCII letters read back whole by pandas.

Environment: COHORT, the cohort program; EVENTDB, the event database builder; DATA, the source tree's
data folder; DATABASES, the build's data folder (the databases of each sample surgery).
"""

import json
import os
import re
import subprocess

import pandas as pd
import pytest

from cohortkit import cohort_data

DATA, DATABASES = os.environ.get("DATA", ""), os.environ.get("DATABASES", "")
KINDS = ("drugs", "gestures", "descriptors")
FILES = {"surgeries": "surgeries.csv", "profiles": "profiles.csv",
         "events": "events.csv.gz", "series": "series.csv.gz"}


def run(*command):
    return subprocess.run(list(command), capture_output=True, text=True, timeout=300)


def read_source(path):
    """An event database's JSON source (its // comment lines dropped)."""
    with open(path, encoding="utf-8") as f:
        return json.loads(re.sub(r"^\s*//.*$", "", f.read(), flags=re.M))


def source_path(surgery, kind):
    """A surgery's source of a database, or the hernia's, as the build makes them (data/CMakeLists.txt)."""
    own = os.path.join(DATA, surgery, kind + ".json")
    return own if os.path.exists(own) else os.path.join(DATA, "hernia", kind + ".json")


def source_names(surgery):
    return {entry["name"] for kind in KINDS for entry in read_source(source_path(surgery, kind))[kind]}


def generate(folder, surgery, **databases):
    """A small data set of two parts from a sample surgery's inputs; `databases` replace some of its
    database folders."""
    inputs = os.path.join(DATA, surgery)
    folders = {kind: databases.get(kind, os.path.join(DATABASES, surgery, kind)) for kind in KINDS}
    done = run(os.environ["COHORT"], "generate", "--out", folder, "--surgeries", "4", "--profiles", "3",
               "--block", "2", "--jobs", "1", "--quiet", "--grammar", os.path.join(inputs, "grammar.json"),
               "--patient", os.path.join(inputs, "patient.txt"), "--intervals",
               os.path.join(inputs, "intervals.txt"), "--protocol", os.path.join(inputs, "protocol.json"),
               *(f"--{kind}={path}" for kind, path in folders.items()))
    assert done.returncode == 0, done.stderr
    return folder


def bare_events(folder):
    """The events rows of every part, each file read by pd.read_csv alone."""
    frames = []
    for part in sorted(d for d in os.listdir(folder) if d.startswith("part-")):
        for table, name in FILES.items():
            frame = pd.read_csv(os.path.join(folder, part, name), keep_default_na=False)
            with open(os.path.join(folder, part, "part.json"), encoding="utf-8") as f:
                record = json.load(f)
            if table in ("events", "series"):
                assert len(frame) == record["rows"][table], (part, table)
            if table == "events":
                assert list(frame.columns) == ["surgery", "profile", "Time", "Event"], part
                frames.append(frame)
    return pd.concat(frames, ignore_index=True)


@pytest.mark.parametrize("surgery", ["hernia", "cholecystectomy"])
def test_sample_surgeries_load_with_their_names_and_report(surgery, tmp_path):
    folder = generate(str(tmp_path / "set"), surgery)
    names = source_names(surgery)
    loaded = cohort_data.load(folder).events
    bare = bare_events(folder)
    assert loaded.Event.tolist() == bare.Event.tolist()
    assert set(loaded.Event) <= names, set(loaded.Event) - names
    # The cholecystectomy's tilt ("Head-up tilt, left side down") is among its events.
    with_commas = {name for name in names if "," in name}
    assert bool(with_commas & set(loaded.Event)) == (surgery == "cholecystectomy")
    done = run(os.environ["COHORT"], "report", folder)
    assert done.returncode == 0, done.stderr
    assert os.path.getsize(os.path.join(folder, "report.html")) > 0


AWKWARD = ["Comma, then more", 'Quote "inside" it', "Two\nlines", "Réveil – 3 µg", '"', ' ,"both"\r\n ']


def test_awkward_names_read_back_whole(tmp_path):
    # The hernia's gestures, the first ones renamed (the installation and the monitoring gestures
    # that every surgery draws).
    source = read_source(source_path("hernia", "gestures"))
    for gesture, name in zip(source["gestures"], AWKWARD):
        gesture["name"] = name
    with open(tmp_path / "gestures.json", "w", encoding="utf-8") as f:
        json.dump(source, f, ensure_ascii=False)
    built = run(os.environ["EVENTDB"], "build", str(tmp_path / "gestures.json"), str(tmp_path / "gestures"))
    assert built.returncode == 0, built.stderr
    folder = generate(str(tmp_path / "set"), "hernia", gestures=str(tmp_path / "gestures"))
    drawn = set(bare_events(folder).Event)
    assert set(AWKWARD[:5]) <= drawn
    assert drawn <= {g["name"] for g in source["gestures"]} | source_names("hernia")
    assert set(cohort_data.load(folder).events.Event) == drawn
