"""Data sets of the sample surgeries, made by cohort in a test's own folder, for the tests of the layers.

Environment: COHORT, the cohort program to run; DATA, the sample data (data/); DATABASES, the built
databases (build/data/).
"""

import os
import subprocess

SAMPLES = ("hernia", "cholecystectomy")


def sample_file(sample: str, name: str) -> str:
    """A file of a sample surgery's data folder (data/<sample>/<name>)."""
    return os.path.join(os.environ["DATA"], sample, name)


def make(folder: str, sample: str, *options: str) -> None:
    """cohort generate --out `folder` from the sample's inputs and its protocol, two workers, quiet, with
    `options` after them."""
    databases = os.path.join(os.environ["DATABASES"], sample)
    inputs = ["--grammar", sample_file(sample, "grammar.json"), "--patient", sample_file(sample, "patient.txt"),
              "--intervals", sample_file(sample, "intervals.txt"), "--drugs", f"{databases}/drugs",
              "--gestures", f"{databases}/gestures", "--descriptors", f"{databases}/descriptors",
              "--protocol", sample_file(sample, "protocol.json")]
    made = subprocess.run([os.environ["COHORT"], "generate", "--out", folder, *inputs, "--jobs", "2", "--quiet",
                           *options], capture_output=True, text=True, timeout=240)
    assert made.returncode == 0, made.stderr
