#!/usr/bin/env python3
"""Draws the mean arterial pressure (PAM) of one profile of a cohort data set, with its events.

    python3 tools/python/plot_profile.py DIR SURGERY PROFILE OUT.png

Reads only the part that holds the surgery (cohort_data.load with surgeries=[SURGERY]).
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cohort_data  # noqa: E402


def plot_profile(folder: str, surgery: int, profile: int, out: str) -> None:
    data = cohort_data.load(folder, surgeries=[surgery])
    key = f"surgery {surgery}, profile {profile}"
    series = data.series[(data.series.profile == profile) & (data.series.Time >= 0)]
    events = data.events[data.events.profile == profile]
    if series.empty:
        raise ValueError(f"{folder}: no series rows for {key}")

    figure, axes = plt.subplots(figsize=(11, 4.5))
    axes.plot(series.Time / 60, series.PAM, color="tab:red", label="PAM (mmHg)")
    bottom, top = axes.get_ylim()
    for time, name in zip(events.Time, events.Event):
        axes.axvline(time / 60, color="grey", linewidth=0.5, alpha=0.6)
        axes.text(time / 60, top, name, rotation=90, fontsize=6, va="top", ha="right", color="dimgrey")
    axes.set_xlabel("time (min)")
    axes.set_ylabel("mean arterial pressure (mmHg)")
    axes.set_title(f"{os.path.basename(os.path.normpath(folder))}: {key}")
    axes.legend(loc="lower left")
    figure.tight_layout()
    figure.savefig(out, dpi=110)
    plt.close(figure)


def main(argv: list) -> int:
    if len(argv) != 5:
        print(f"usage: {argv[0]} DIR SURGERY PROFILE OUT.png", file=sys.stderr)
        return 1
    try:
        plot_profile(argv[1], int(argv[2]), int(argv[3]), argv[4])
    except (OSError, ValueError, KeyError) as error:
        print(f"ERROR: {error}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
