"""The report's "clinician" section: what the clinician of a data set made with a clinician policy did
to hypotension, against the rows "clinician" of docs/realism.json.

Over every profile, batch by batch (a batch's profiles at once): the episodes of the true MAP under 65 mmHg (runs of samples), their
length and whether a vasopressor was given during one (the event of a vasopressor action placed from
the episode's first sample to its last); the minutes under 65 per profile; per vasopressor action, the
mean of the MAP samples of the 3 min before it is given (with a monitor, the MAP on display: the last
value it showed at each of its samples, as the clinician's rules read it), and, when it fired inside an
episode, the time from the episode's first sample to the time it is given; with a monitor, the actions
whose value was labelled other than `ok` (treatments given on an artefact). The vasopressors are the
events of the actions whose rule watches `PAM` (the policy's own choice of event). Lists are kept in
part order, so the figures do not depend on how the parts are read.
"""

import html

import numpy as np
import pandas as pd

from . import html_parts
from . import monitor_data
from .profile_batch import SHIFT, count_rows, segment_sums
from .report_sample import key
from .report_stats import within

LOW_MAP = 65


class ClinicianState:
    """What the section keeps of the batches read."""

    def __init__(self):
        self.profiles = 0
        # Lists of arrays (one per batch), 8 bytes a value:
        self.minutes_below = []     # per profile
        self.episode_minutes = []   # per episode
        self.episodes_treated = 0
        self.map_before = []        # per vasopressor action
        self.to_treatment = []      # minutes, per vasopressor action fired inside an episode
        self.actions = {}           # rule -> actions
        self.labelled = 0           # actions with a label (a monitor on)
        self.on_artefact = 0        # those whose value was an artefact
        self.shown = False          # map_before is of the MAP on display

    def merge(self, other: "ClinicianState") -> "ClinicianState":
        self.profiles += other.profiles
        for name in ("minutes_below", "episode_minutes", "map_before", "to_treatment"):
            getattr(self, name).extend(getattr(other, name))
        self.episodes_treated += other.episodes_treated
        self.labelled += other.labelled
        self.on_artefact += other.on_artefact
        self.shown = self.shown or other.shown
        for rule, n in other.actions.items():
            self.actions[rule] = self.actions.get(rule, 0) + n
        return self

    def add(self, batch, period: int) -> None:
        """Adds a batch, every profile at once."""
        actions = batch.clinician_actions
        for rule, n in actions.groupby("rule", sort=False).size().items():
            self.actions[rule] = self.actions.get(rule, 0) + int(n)
        if "label" in actions.columns:
            self.labelled += len(actions)
            self.on_artefact += int((actions.label != "ok").sum())
        series = batch.series[batch.series.Time >= 0]
        keys = key(series.surgery.to_numpy(), series.profile.to_numpy())
        opens = np.concatenate(([True], keys[1:] != keys[:-1]))[:keys.size]  # a profile's first sample
        closes = np.append(opens[1:], True)[:keys.size]                       # and its last
        owner = np.cumsum(opens) - 1  # each sample's profile, 0..n-1
        profiles = keys[opens]
        self.profiles += profiles.size
        times, pam = series.Time.to_numpy(), series.PAM.to_numpy()
        codes = owner * SHIFT + times
        low = pam < LOW_MAP
        self.minutes_below.append(np.bincount(owner[low], minlength=profiles.size) * period / 60)
        # The episodes: runs of low samples within a profile.
        starts = np.flatnonzero(low & ~(np.concatenate(([False], low[:-1])) & ~opens))
        ends = np.flatnonzero(low & ~(np.append(low[1:], False) & ~closes))
        self.episode_minutes.append((ends - starts + 1) * period / 60)
        # The vasopressor actions of these profiles, in their order.
        vaso = actions[actions.parameter == "PAM"]
        action_keys = key(vaso.surgery.to_numpy(), vaso.profile.to_numpy())
        found = np.searchsorted(profiles, action_keys).clip(0, max(profiles.size - 1, 0))
        mine = (profiles[found] == action_keys) if profiles.size else np.zeros(action_keys.size, dtype=bool)
        who, placed, fired = found[mine], vaso.placed.to_numpy()[mine], vaso.fired.to_numpy()[mine]
        given = np.sort(who * SHIFT + placed)
        start_codes, end_codes = codes[starts], codes[ends]
        self.episodes_treated += int((np.searchsorted(given, end_codes, side="right") >
                                      np.searchsorted(given, start_codes, side="left")).sum())
        if batch.monitor is not None:
            self.shown = True
            seen_codes, seen = on_display(batch.monitor, profiles)
        else:
            seen_codes, seen = codes, pam
        self.map_before.append(means_before(seen_codes, seen, who * SHIFT + placed))
        episode = np.searchsorted(start_codes, who * SHIFT + fired, side="right") - 1
        inside = (episode >= 0) & (end_codes[np.maximum(episode, 0)] >= who * SHIFT + fired) if starts.size else \
            np.zeros(who.size, dtype=bool)
        self.to_treatment.append((placed[inside] - times[starts[episode[inside]]]) / 60)


def on_display(monitor: pd.DataFrame, profiles: np.ndarray) -> tuple:
    """The monitor's rows as (profile's index in `profiles`) * SHIFT + Time, and the MAP on display at each
    (the last value shown, NaN before the first)."""
    found = np.searchsorted(profiles, key(monitor.surgery.to_numpy(), monitor.profile.to_numpy()))
    shown = monitor_data.on_display(monitor, ["PAM"]).PAM.to_numpy(dtype=float)
    return found * SHIFT + monitor.Time.to_numpy(), shown


def means_before(codes: np.ndarray, values: np.ndarray, at: np.ndarray) -> np.ndarray:
    """For each code of `at`, the mean of the known values whose code is in [at - 180, at); only those of
    windows with one."""
    first = np.searchsorted(codes, at - 180, side="left")
    last = np.searchsorted(codes, at, side="left")
    known = ~np.isnan(values)
    counts = count_rows(known, first, last)
    seen = counts > 0
    return segment_sums(np.where(known, values, 0.0), first[seen], last[seen]) / counts[seen]


def distribution(pieces: list) -> dict:
    values = np.concatenate(pieces) if pieces else np.empty(0)
    if not values.size:
        return {"n": 0, "median": None, "q1": None, "q3": None, "p90": None}
    q1, median, q3, p90 = np.percentile(values, [25, 50, 75, 90])
    return {"n": len(values), "median": float(median), "q1": float(q1), "q3": float(q3), "p90": float(p90)}


def clinician_section(state: ClinicianState, references: list) -> dict:
    figures = {
        "minutes_below_65": ("minutes of MAP < 65 mmHg per profile", distribution(state.minutes_below)),
        "episode_minutes": ("length of an episode of MAP < 65 mmHg (min)", distribution(state.episode_minutes)),
        "to_treatment": ("start of an episode to the vasopressor given (min)", distribution(state.to_treatment)),
        "map_before": (("MAP shown" if state.shown else "MAP") + " in the 3 min before a vasopressor is given (mmHg)",
                       distribution(state.map_before)),
    }
    episodes = sum(piece.size for piece in state.episode_minutes)
    rows = []
    for reference in references:
        label, values = figures[reference["figure"]]
        value = values[reference["statistic"]]
        low, high = reference["low"], reference["high"]
        rows.append({"id": reference["id"], "label": reference["label"], "value": value,
                     "unit": reference.get("unit", ""), "reference": reference["reference"], "low": low, "high": high,
                     "source": reference["source"],
                     "verdict": "" if value is None else ("inside" if within(value, low, high) else "outside")})
    return {
        "profiles": state.profiles,
        "figures": [{"figure": key, "label": label, **values} for key, (label, values) in figures.items()],
        "episodes": episodes,
        "episodes_treated_percent": 100 * state.episodes_treated / episodes if episodes else None,
        "actions": dict(sorted(state.actions.items())),
        # Treatments given on an artefact: None without a monitor.
        "on_artefact": state.on_artefact if state.labelled else None,
        "on_artefact_percent": 100 * state.on_artefact / state.labelled if state.labelled else None,
        "rows": rows,
    }


def html_section(report: dict) -> str:
    """The section of the page ("" without a clinician policy)."""
    section = report.get("clinician")
    if not section:
        return ""
    esc, text = html.escape, html_parts.value_text
    figures = "".join(f"<tr><td>{esc(f['label'])}</td><td>{f['n']}</td><td>{text(f['median'])}</td>"
                      f"<td>{text(f['q1'])} to {text(f['q3'])}</td><td>{text(f['p90'])}</td></tr>"
                      for f in section["figures"])
    actions = "".join(f"<tr><td>{esc(rule)}</td><td>{n}</td></tr>" for rule, n in section["actions"].items())
    seen = ("on what the monitor shows" if section.get("on_artefact") is not None else "on the true values")
    artefacts = ("" if section.get("on_artefact") is None else
                 f" Treatments given on an artefact (the value that fired them labelled other than ok): "
                 f"{section['on_artefact']} ({text(section['on_artefact_percent'])} % of the actions).")
    return (f"<h2>Clinician</h2><p class=note>What the clinician of the policy file did (docs/clinician.md), over "
            f"{section['profiles']} profiles, {seen}. Episodes of MAP &lt; 65 mmHg treated (a vasopressor "
            f"given during one): {text(section['episodes_treated_percent'])} % of {section['episodes']}."
            f"{artefacts}</p>"
            f"{html_parts.reference_table(section['rows'], 1)}"
            f"<table><tr><th></th><th>n</th><th>median</th><th>quartiles</th><th>90th percentile</th></tr>{figures}"
            f"</table><table><tr><th>rule</th><th>actions</th></tr>{actions}</table>")
