"""The report's "monitor" section: what the monitor layer of a data set shows, against the published
figures behind data/monitor.json (docs/monitor.md), counted over every profile batch by batch
(report_stream.py); the drawn profile is one of the report's sample."""

import html
from typing import Optional

import numpy as np
import pandas as pd

from . import monitor_plot
from . import report_charts
from . import html_parts
from .html_parts import figure_block
from .report_sample import key
from .report_stats import merge_maps, within

PRESSURES = ("PAS", "PAM", "PAD")

# id: label, unit, published figure (text), low, high, source
REFERENCES = {
    "artefacts_arterial": ("artefact share of arterial-line pressure samples", "%",
                           "2.1-2.2 % of invasive points (14 % of minutes in kool2012)", 2.1, 14.0, "pasma2021"),
    "artefacts_cuff": ("artefact share of cuff readings", "%", "2.3 % (95 % CI 1.8-2.9)", 1.8, 2.9, "kool2012"),
    "artefacts_heart_rate": ("artefact share of heart rate samples", "%", "0.0 % (95 % CI 0.0-0.1)", 0.0, 0.1,
                             "kool2012"),
    "artefacts_spo2": ("artefact share of SpO2 samples", "%", "0.3 % of minutes (95 % CI 0.2-0.4)", 0.2, 0.4,
                       "kool2012"),
    "cuff_interval": ("median interval between cuff readings", "min", "generally every 3-5 min", 3.0, 5.0,
                      "nair2013"),
    "cuff_gaps": ("cuff gaps over 15 min per 1,000 cuff profiles", "", "15.7 +- 4.5 per 1,000 cases", 11.2, 20.2,
                  "nair2013"),
    "hypotension_true": ("profiles with MAP < 65 mmHg for 1 min or more: true values", "%", "", None, None, ""),
    "hypotension_cuff": ("the same seen by a cuff", "%", "", None, None, ""),
    "hypotension_cuff_ok": ("the same seen by a cuff, ok readings only", "%", "", None, None, ""),
    "hypotension_arterial": ("the same seen by an arterial line (artefacts included)", "%",
                             "76-90 % of 2,988 procedures with an arterial line (MAP < 65 mmHg at all, by the artefact "
                             "filter; longer, higher-risk surgery)", 76.0, 90.0, "pasma2020"),
    "false_hypotension_cuff": ("ok cuff readings with MAP < 65 mmHg whose true MAP is 65 or more", "%", "", None, None,
                               ""),
    "false_hypotension_arterial": ("the same for ok arterial-line samples", "%", "", None, None, ""),
    "cuff_map_low": ("cuff minus true MAP (ok readings), true MAP < 65 mmHg", "mmHg",
                     "higher than the line in hypotension (> 0)", 0.0, None, "wax2011"),
    "cuff_map_high": ("cuff minus true MAP (ok readings), true MAP 110 mmHg or more", "mmHg",
                      "lower than the line in hypertension (< 0)", None, 0.0, "wax2011"),
    "cuff_sap_low": ("cuff minus true SAP (ok readings), true SAP < 111 mmHg", "mmHg",
                     "likely higher than the line below 111 mmHg (> 0)", 0.0, None, "wax2011"),
    "cuff_sap_high": ("cuff minus true SAP (ok readings), true SAP 111 mmHg or more", "mmHg",
                      "lower than the line from 111 mmHg (< 0)", None, 0.0, "wax2011"),
    "cuff_error_between": ("share of the cuff's MAP error variance between profiles (ok readings)", "%", "", None, None,
                           ""),
    "cuff_error_lag1": ("correlation of the cuff's MAP errors at successive ok readings of a profile", "", "", None,
                        None, ""),
}
# Rows whose published figure counts something else: id -> how it differs. They show the figure beside
# the data set's but give no verdict on it.
NOT_COMPARABLE = {
    "hypotension_arterial": "pasma2020 counts any MAP below 65 mmHg in longer, higher-risk procedures chosen for an "
                            "arterial line; this row counts episodes of 1 min or more in the sample surgeries",
}
# The bands of the cuff's errors against the true values: id -> (pressure, low, high), true value in [low, high).
BANDS = {"cuff_map_low": ("PAM", -np.inf, 65), "cuff_map_high": ("PAM", 110, np.inf),
         "cuff_sap_low": ("PAS", -np.inf, 111), "cuff_sap_high": ("PAS", 111, np.inf)}


class MonitorState:
    """What the section keeps of the batches read: counts over every profile, the cuff's intervals by
    length, and what is shown for the profiles of the report's raw sample."""

    def __init__(self):
        self.counts = {name: 0 for name in ("arterial_samples", "arterial_artefacts", "cuff_readings", "cuff_artefacts",
                                            "gaps", "profiles", "cuff_profiles", "arterial_profiles",
                                            "hypotension_true", "hypotension_cuff", "hypotension_arterial")}
        self.signal_samples, self.signal_artefacts = {}, {}  # per parameter that is not a pressure
        # The cuff's errors against the true values (sums, by band and of the MAP error's spread) and the
        # ok readings below 65 mmHg, by source.
        self.errors = {name: 0.0 for name in ("n", "sum", "squares", "within", "groups", "pairs", "x", "y", "xx", "yy",
                                              "xy", *(f"{b}_{s}" for b in BANDS for s in ("n", "sum")),
                                              *(f"low_{s}_{c}" for s in ("cuff", "arterial") for c in ("n", "false")),
                                              "low_cuff_profiles")}
        self.kinds = {}       # (source, kind) -> samples
        self.intervals = {}   # seconds between two cuff readings -> how many
        self.pressures = []   # DataFrames: the raw sample's shown values as read, with the pressures' labels

    def merge(self, other: "MonitorState") -> "MonitorState":
        for name in ("counts", "signal_samples", "signal_artefacts", "kinds", "intervals", "errors"):
            merge_maps(getattr(self, name), getattr(other, name))
        self.pressures += other.pressures
        return self

    def add(self, batch, sample) -> None:
        counts, sources = self.counts, batch.monitor_profiles[["surgery", "profile", "bp_source"]]
        counts["profiles"] += len(sources)
        for source in ("cuff", "arterial"):
            counts[f"{source}_profiles"] += int((sources["bp_source"] == source).sum())
        shown = batch.monitor.merge(sources, on=["surgery", "profile"])
        pressure = shown[shown["PAM"].notna()]
        for source, samples in (("arterial", "arterial_samples"), ("cuff", "cuff_readings")):
            rows = pressure[pressure["bp_source"] == source]
            counts[samples] += len(rows)
            artefacts = rows.loc[rows["PAM_label"] != "ok", "PAM_label"]
            counts[f"{source}_artefacts"] += len(artefacts)
            self.count_kinds(source, artefacts)
        # Every other signal: its samples with a reading (shown, or blanked by an artefact).
        for name in [c[:-len("_label")] for c in shown.columns if c.endswith("_label")]:
            if name in PRESSURES:
                continue
            label = shown.loc[shown[f"{name}_label"] != "missing", f"{name}_label"]
            self.signal_samples[name] = self.signal_samples.get(name, 0) + len(label)
            self.signal_artefacts[name] = self.signal_artefacts.get(name, 0) + int((label != "ok").sum())
            self.count_kinds(name, label[label != "ok"])
        cuff = pressure[pressure["bp_source"] == "cuff"]
        keys, times = key(cuff["surgery"].to_numpy(), cuff["profile"].to_numpy()), cuff["Time"].to_numpy()
        gaps = (times[1:] - times[:-1])[keys[1:] == keys[:-1]]
        counts["gaps"] += int((gaps > 900).sum())
        for seconds, n in zip(*np.unique(gaps, return_counts=True)):
            self.intervals[int(seconds)] = self.intervals.get(int(seconds), 0) + int(n)
        episodes = batch.episodes.merge(sources, on=["surgery", "profile"])
        episodes = episodes.assign(seen=episodes["bp_source"].where(episodes["source"] != "true", "true"))
        for seen, n in episodes.drop_duplicates(["surgery", "profile", "seen"])["seen"].value_counts().items():
            counts[f"hypotension_{seen}"] += int(n)
        self.add_errors(pressure, batch.series)
        kept = np.isin(key(shown["surgery"].to_numpy(), shown["profile"].to_numpy()), sample.raw_keys)
        words = ["bp_source", *(f"{p}_label" for p in PRESSURES)]
        values = [c for c in batch.monitor.columns if c not in ("surgery", "profile", "Time") and not c.endswith("_label")]
        columns = ["surgery", "profile", "Time", *values, *words]
        self.pressures.append(shown.loc[kept, columns].astype({c: "object" for c in words}))

    def add_errors(self, pressure: pd.DataFrame, series: pd.DataFrame) -> None:
        """The ok readings against the true values of their samples: the cuff's errors by band, their
        spread within and between profiles and from one reading to the next; the readings below 65."""
        ok = pressure[pressure["PAM_label"] == "ok"].merge(series[["surgery", "profile", "Time", "PAS", "PAM"]],
                                                         on=["surgery", "profile", "Time"], suffixes=("", "_true"))
        errors = self.errors
        for source in ("cuff", "arterial"):
            low = ok[(ok["bp_source"] == source) & (ok["PAM"] < 65)]
            errors[f"low_{source}_n"] += len(low)
            errors[f"low_{source}_false"] += int((low["PAM_true"] >= 65).sum())
            if source == "cuff":
                errors["low_cuff_profiles"] += len(low[["surgery", "profile"]].drop_duplicates())
        cuff = ok[ok["bp_source"] == "cuff"]
        for name, (column, low, high) in BANDS.items():
            error = (cuff[column] - cuff[f"{column}_true"])[(cuff[f"{column}_true"] >= low) & (cuff[f"{column}_true"] < high)]
            errors[f"{name}_n"] += len(error)
            errors[f"{name}_sum"] += float(error.sum())
        error = (cuff["PAM"] - cuff["PAM_true"]).astype(float)
        by_profile = error.groupby([cuff["surgery"], cuff["profile"]], sort=False)
        errors["n"] += len(error)
        errors["sum"] += float(error.sum())
        errors["squares"] += float((error ** 2).sum())
        errors["within"] += float(((error - by_profile.transform("mean")) ** 2).sum())
        errors["groups"] += by_profile.ngroups
        before = by_profile.shift(1)
        pairs = before.notna()
        x, y = before[pairs], error[pairs]
        for name, value in (("pairs", len(x)), ("x", x.sum()), ("y", y.sum()), ("xx", (x * x).sum()),
                            ("yy", (y * y).sum()), ("xy", (x * y).sum())):
            errors[name] += float(value)

    def count_kinds(self, source: str, labels: pd.Series) -> None:
        for kind, n in labels.value_counts().items():
            if n:
                self.kinds[(source, str(kind))] = self.kinds.get((source, str(kind)), 0) + int(n)


def median_interval(intervals: dict) -> Optional[float]:
    """The median interval between cuff readings, in minutes, from their counts by length in seconds."""
    total = sum(intervals.values())
    if not total:
        return None
    lengths = sorted(intervals)
    cumulative = np.cumsum([intervals[s] for s in lengths])

    def nth(i):  # the i-th interval (0-based) in order of length, in minutes
        return lengths[int(np.searchsorted(cumulative, i, side="right"))] / 60
    middle = total // 2
    return nth(middle) if total % 2 else (nth(middle - 1) + nth(middle)) / 2


def error_figures(errors: dict) -> dict:
    """id -> (value, n) of the cuff's error rows, from the sums of MonitorState.errors."""
    values = {}
    for name in BANDS:
        n = errors[f"{name}_n"]
        values[name] = (errors[f"{name}_sum"] / n if n else None, int(n))
    for source in ("cuff", "arterial"):
        n = errors[f"low_{source}_n"]
        values[f"false_hypotension_{source}"] = (100.0 * errors[f"low_{source}_false"] / n if n else None, int(n))
    n, groups = errors["n"], errors["groups"]
    total = (errors["squares"] - errors["sum"] ** 2 / n) / (n - 1) if n > 1 else 0.0
    within = errors["within"] / (n - groups) if n > groups else None
    values["cuff_error_between"] = (None if within is None or total <= 0 else 100.0 * (1 - within / total), int(n))
    m = errors["pairs"]
    cov = errors["xy"] - errors["x"] * errors["y"] / m if m else 0.0
    spread = ((errors["xx"] - errors["x"] ** 2 / m) * (errors["yy"] - errors["y"] ** 2 / m)) ** 0.5 if m else 0.0
    values["cuff_error_lag1"] = (cov / spread if spread > 0 else None, int(m))
    return values


def raw_shown(state: MonitorState) -> Optional[pd.DataFrame]:
    """The values shown for the profiles of the report's raw sample, as the report read them."""
    return pd.concat(state.pressures, ignore_index=True) if state.pressures else None


def example_profile(pressures: pd.DataFrame, order: list) -> Optional[tuple]:
    """(surgery, profile) of the first profile of the sample (by rank) whose shown mean pressure has an
    artefact, preferring an arterial line (its artefacts last several samples); None when none has."""
    marked = pressures[pressures["PAM"].notna() & (pressures["PAM_label"] != "ok")]
    for source in ("arterial", "cuff"):
        rows = marked[marked["bp_source"] == source]
        found = set(zip(rows["surgery"].tolist(), rows["profile"].tolist()))
        for pair in order:
            if pair in found:
                return pair
    return None


def monitor_section(state: MonitorState, sample, raw: dict) -> tuple:
    """The section (its rows and the list of its figures) and the figures' PNG images by id. `raw`:
    the true rows of the raw sample's profiles (realism_figures.Profile by (surgery, profile))."""
    counts, signal_samples, signal_artefacts = state.counts, state.signal_samples, state.signal_artefacts

    def share(n, of):
        return None if of == 0 else 100.0 * n / of

    values = {
        "artefacts_arterial": (share(counts["arterial_artefacts"], counts["arterial_samples"]), counts["arterial_samples"]),
        "artefacts_cuff": (share(counts["cuff_artefacts"], counts["cuff_readings"]), counts["cuff_readings"]),
        "artefacts_heart_rate": (share(signal_artefacts.get("FC", 0), signal_samples.get("FC", 0)),
                                 signal_samples.get("FC", 0)),
        "artefacts_spo2": (share(signal_artefacts.get("SpO2", 0), signal_samples.get("SpO2", 0)),
                           signal_samples.get("SpO2", 0)),
        "cuff_interval": (median_interval(state.intervals), sum(state.intervals.values())),
        "cuff_gaps": (None if not counts["cuff_profiles"] else 1000.0 * counts["gaps"] / counts["cuff_profiles"],
                      counts["cuff_profiles"]),
        "hypotension_true": (share(counts["hypotension_true"], counts["profiles"]), counts["profiles"]),
        "hypotension_cuff": (share(counts["hypotension_cuff"], counts["cuff_profiles"]), counts["cuff_profiles"]),
        "hypotension_cuff_ok": (share(state.errors["low_cuff_profiles"], counts["cuff_profiles"]), counts["cuff_profiles"]),
        "hypotension_arterial": (share(counts["hypotension_arterial"], counts["arterial_profiles"]),
                                 counts["arterial_profiles"]),
        **error_figures(state.errors),
    }
    rows = []
    for name, (label, unit, reference, low, high, source) in REFERENCES.items():
        value, n = values[name]
        bounded = (low is not None or high is not None) and value is not None
        inside = bounded and within(value, low, high)
        verdict = "" if not bounded else ("inside" if inside else "outside")
        row = {"id": name, "label": label, "value": value, "n": n, "unit": unit, "reference": reference,
               "low": low, "high": high, "source": source, "verdict": verdict}
        if name in NOT_COMPARABLE:
            row.update(verdict="not comparable", reason=NOT_COMPARABLE[name])
        rows.append(row)
    by_kind = [{"source": s, "kind": k, "samples": n} for (s, k), n in sorted(state.kinds.items())]
    of_source = {"arterial": counts["arterial_samples"], "cuff": counts["cuff_readings"], **signal_samples}
    shares = [(f"{k['source']}: {k['kind']}", share(k["samples"], of_source.get(k["source"], 0)))
              for k in by_kind]
    pressures = pd.concat(state.pressures, ignore_index=True)
    listed, images = figures(example_profile(pressures, sample.order[:len(sample.raw)]), pressures, raw, shares)
    return {"rows": rows, "artefacts_by_kind": by_kind, "figures": listed}, images


def figures(example: Optional[tuple], pressures: pd.DataFrame, raw: dict, shares: list) -> tuple:
    """The section's figures (id, title, caption, profiles used) and their PNG images by id: one
    profile's shown pressures over its true curves, and the artefact share of samples by source and kind."""
    listed, images = [], {}
    if example is not None:
        surgery, profile = example
        true = raw[example]
        series = pd.DataFrame({"Time": true.t, **{p: true.values[p] for p in PRESSURES}})
        shown = pressures[(pressures["surgery"] == surgery) & (pressures["profile"] == profile)]
        listed.append({"id": "monitor_profile", "title": f"What the monitor shows: surgery {surgery}, profile {profile}",
                       "caption": "Lines: the model's pressures; dots: the values the monitor shows (ok); red marks: "
                                  "values labelled with an artefact. The first profile of the sample (by rank) with an "
                                  "artefact on its mean pressure (an arterial line's when there is one).",
                       "profiles": "raw sample"})
        images["monitor_profile"] = monitor_plot.profile_figure(series, shown, profile, list(PRESSURES))
    listed.append({"id": "monitor_artefacts", "title": "Artefact share of shown samples by source and kind",
                   "caption": "Per source: arterial-line samples and cuff readings that show a value, and the samples "
                              "of each other signal with a reading; each kind's share of them, over every profile.",
                   "profiles": "every"})
    images["monitor_artefacts"] = report_charts.bars(shares, "% of the source's shown samples")
    return listed, images


def html_section(report: dict, images: dict) -> str:
    """The section of the page ("" without a monitor), its figures embedded."""
    section = report.get("monitor")
    if not section:
        return ""
    esc = html.escape
    kinds = "".join(f"<tr><td>{esc(k['source'])}</td><td>{esc(k['kind'])}</td><td>{k['samples']}</td></tr>"
                    for k in section["artefacts_by_kind"])
    return (f"<h2>Monitor</h2><p class=note>What the monitor layer shows (docs/monitor.md); pasma2020: Pasma et al., "
            f"Anesthesiology 2020;132:723.</p>"
            f"{html_parts.reference_table(section['rows'], 1, with_n=True)}"
            f"<table><tr><th>source</th><th>artefact</th><th>samples</th></tr>{kinds}</table>"
            + "".join(figure_block(f, images[f["id"]]) for f in section.get("figures", [])))
