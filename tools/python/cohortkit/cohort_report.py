"""The realism report of a cohort data set: `cohort report DIR [--html FILE]` runs this program.

    python3 -m cohortkit.cohort_report DIR [--html FILE] [--references FILE] [--jobs J] [--learnability]

Writes FILE (one self-contained HTML page) and, beside it, FILE with the extension .json (the same
figures, machine-readable). Writes nothing into DIR's parts.

It reads the data set part by part, each part in batches of whole profiles (report_stream.py), so its
memory does not follow the size of the data set. Counts, shares, means, SDs, least and greatest
values are exact: kept over every profile as streamed statistics (report_stats.py). What needs the
values themselves (the 10 %, 50 % and 90 % points, histograms, fan charts, drawn profiles, the odds
ratios) comes from a seeded sample of profiles (report_sample.py), the same at every run. A batch's
profiles are computed at once (profile_batch.py). With --jobs J, J processes read a part each at a
time; their states are merged in part order, so the figures are the same for any J.
Errors: `ERROR: ...` on standard error, status 2.
"""

import argparse
import concurrent.futures
import ctypes
import json
import math
import multiprocessing
import os
import sys
from typing import NamedTuple, Optional

HERE = os.path.dirname(os.path.abspath(__file__))

try:
    import numpy as np
    import pandas as pd

    from . import clinician_data
    from . import clinician_report
    from . import cohort_data
    from . import monitor_data
    from . import monitor_report
    from . import patients_data
    from . import patients_report
    from . import physiology_data
    from . import physiology_report
    from . import profile_batch
    from . import realism_figures as rf
    from . import report_charts
    from . import report_page
    from . import report_sample
    from . import report_stream
    from . import task_learnability
    from .report_stats import InOrder, Moments, merge_maps
except ImportError as error:
    print(f"ERROR: cohort report needs pandas and matplotlib (Debian: python3-pandas python3-matplotlib; "
          f"scripts/install-deps.sh installs them): {error}", file=sys.stderr)
    sys.exit(2)

FIGURE_SAMPLE = 10_000  # the sample: profiles whose per-profile figures and responses are kept
RAW_SAMPLE = 2000       # the first of them, whose rows are kept (fan charts, the monitor's example)
SAMPLE_PROFILES = 3     # the first of them, drawn whole
FAN_MIN_SHARE = 0.2   # a fan chart shows the minutes where at least this share of its profiles has a sample

SUMMARY = {
    "twa_map": "time-weighted MAP, hypnotic to dressing (mmHg)",
    "map_nadir_10": "lowest MAP within 10 min of the hypnotic (mmHg)",
    "map_fall_10_pct": "largest MAP fall from its begin value within 10 min of the hypnotic (%)",
    "lowest_pas": "lowest systolic pressure, hypnotic to dressing (mmHg)",
    "highest_fc": "highest heart rate, hypnotic to dressing (bpm)",
    "fc_change": "time-weighted heart rate minus its begin value (bpm)",
    "intubation_peak_map": "highest MAP within 5 min after intubation (mmHg)",
    "hypnotic_map_change_pct": "MAP change 5 min after the hypnotic (%)",
    "total_minutes": "duration, first to last event (min)",
    "surgery_minutes": "duration, incision to dressing (min)",
    "form_factor": "form factor (MAP - DAP) / (SAP - DAP), mean over the samples",
}
PROFILE_COLUMNS = ["surgery", "profile", "map_begin", "fc_begin", "fc_twa", "sufentanil", "no_opioid",
                   "severe_pih", "map_below_65", "map_fall_30", "samples", "map_outside",
                   "pas_not_above", "sap_begin", "dap_begin", "pih_sap_90_20", "intubation_fc_rise"] + list(SUMMARY) \
                  + rf.SIGNAL_COLUMNS


class ReportError(Exception):
    pass


# The procedure of a data set made without --protocol (the built-in protocol's name); with one, the
# manifest names the protocol's procedure.
BUILT_IN_PROCEDURE = "unilateral hernia repair"


def procedure_of(manifest: dict) -> str:
    return manifest.get("procedure", BUILT_IN_PROCEDURE)


def rows_for(references: list, procedure: str) -> tuple:
    """The reference rows that apply to `procedure` (those without "procedures" apply to all), and the
    others."""
    applies = [row for row in references if procedure in row.get("procedures", [procedure])]
    return applies, [row for row in references if row not in applies]


def read_references(path: str) -> dict:
    try:
        with open(path, encoding="utf-8") as f:
            references = json.load(f)
        for role in ("hypnotic", "opioids", "sufentanil", "intubation", "incision", "dressing", "ephedrine"):
            references["events"][role]
    except (OSError, ValueError, KeyError) as error:
        raise ReportError(f"reference file {path}: {error}") from error
    return references


class Reading(NamedTuple):
    """How the report reads a data set: `order`, the parts in the order read (None: part order; the
    figures do not depend on it); the sizes of the sample and of its raw part; the rows of a chunk; the
    processes that read parts."""
    order: Optional[list] = None
    figure_profiles: int = FIGURE_SAMPLE
    raw_profiles: int = RAW_SAMPLE
    chunk_rows: int = report_stream.CHUNK_ROWS
    jobs: int = 1


class Sample:
    """The report's sample of profiles (report_sample.py), chosen from the manifest before any part is read."""

    def __init__(self, manifest: dict, reading: Reading):
        options = manifest["options"]
        self.seed, self.total = options["seed"], options["surgeries"] * options["profiles"]
        self.order = report_sample.choose(self.seed, options["surgeries"], options["profiles"], reading.figure_profiles)
        self.figures, self.raw = set(self.order), set(self.order[:reading.raw_profiles])
        self.drawn = sorted(self.order[:SAMPLE_PROFILES])
        self.raw_keys = np.sort(report_sample.key([s for s, _ in self.raw], [p for _, p in self.raw]))
        self.figure_keys = np.sort(report_sample.key([s for s, _ in self.order], [p for _, p in self.order]))

    def describe(self) -> dict:
        return {"rule": "the profiles of lowest rank(s, p) = mix(mix(N ^ 0x7265706F7274) ^ (s * 2^32 + p)), N the data "
                        "set's seed and mix the SplitMix64 function of the seed contract",
                "seed": self.seed, "data_set_profiles": self.total, "figure_profiles": len(self.order),
                "raw_profiles": len(self.raw), "drawn": [list(pair) for pair in self.drawn],
                "raw": [list(pair) for pair in self.order[:len(self.raw)]]}


class CoreState:
    """What the report keeps of the parts it has read: streamed statistics over every profile, and the
    sampled profiles' figures, responses and rows."""

    def __init__(self):
        self.columns = {}    # subset (None, sufentanil, no_opioid) -> column -> Moments
        self.responses = {}  # event -> {"map_change": Moments, "fc_change": Moments}
        self.profiles, self.sampled_responses = [], []  # DataFrames of the sample
        self.raw = {}        # (surgery, profile) -> rf.Profile, the raw sample

    def merge(self, other: "CoreState") -> "CoreState":
        merge_maps(self.columns, other.columns)
        merge_maps(self.responses, other.responses)
        self.profiles += other.profiles
        self.sampled_responses += other.sampled_responses
        self.raw.update(other.raw)
        return self

    def add(self, batch: report_stream.Batch, roles: dict, sample: Sample) -> pd.DataFrame:
        """Adds a batch: the figures of every profile at once (profile_batch.py); returns them."""
        profiles = profile_batch.Profiles(batch.series, batch.events)
        with np.errstate(divide="ignore", invalid="ignore"):
            columns = profile_batch.figures(profiles, roles)
        frame = pd.DataFrame({"surgery": profiles.keys >> 32, "profile": profiles.keys & 0xFFFFFFFF, **columns},
                             columns=PROFILE_COLUMNS)
        numbers = rf.flags(frame.drop(columns=["surgery", "profile"]))
        for subset in (None, *rf.SUBSETS):
            chosen = numbers if subset is None else numbers[numbers[subset] == 1]
            merge_maps(self.columns.setdefault(subset, {}), {c: Moments.of(chosen[c]) for c in chosen.columns})
        changes = profile_batch.responses(profiles)
        for event, group in changes.groupby("event", sort=True):
            merge_maps(self.responses, {event: {c: Moments.of(group[c].astype(float)) for c in ("map_change", "fc_change")}})
        in_sample = np.isin(profiles.keys, sample.figure_keys)
        self.profiles.append(frame[in_sample])
        sampled = changes[in_sample[changes.owner.to_numpy()]]
        self.sampled_responses.append(
            (sampled.drop(columns="owner") if len(sampled) else pd.DataFrame([], columns=["event", "map_change", "fc_change"]))
            .astype({"event": "category"}))
        for i in np.flatnonzero(np.isin(profiles.keys, sample.raw_keys)):
            self.raw[(int(profiles.keys[i] >> 32), int(profiles.keys[i] & 0xFFFFFFFF))] = profile_batch.raw_profile(profiles, i)
        return frame

    def stats(self, column: str, subset) -> Moments:
        return self.columns.get(subset, {}).get(column, Moments())


def fan_frames(raw: dict, roles: dict, period: int) -> list:
    """Each raw-sampled profile's values with its time from the incision, in periods (profiles
    without an incision left out)."""
    frames = []
    for _, profile in sorted(raw.items()):
        incision = rf.first_time(profile.event_times, profile.event_names, roles["incision"])
        if incision is not None:
            minute = (profile.t - incision) // period * period
            frames.append(pd.DataFrame({**profile.values, "minute": minute}))
    return frames


def kind_of(name: str, kinds: dict) -> str:
    for kind, names in kinds.items():
        if name in names:
            return kind
    return "gesture"


def response_summary(state: CoreState, sampled: pd.DataFrame, kinds: dict) -> list:
    out = []
    groups = dict(tuple(sampled.groupby("event", sort=True)))
    for name in sorted(state.responses):
        moments, group = state.responses[name], groups.get(name, sampled.iloc[:0])
        out.append({"event": name, "kind": kind_of(name, kinds),
                    **{c: rf.distribution(moments[c], group[c].tolist()) for c in ("map_change", "fc_change")}})
    return sorted(out, key=lambda entry: (entry["kind"], entry["event"]))


def ephedrine_moments(state: CoreState, roles: dict) -> Moments:
    """The MAP change after every ephedrine injection, over every profile."""
    merged = Moments()
    for name in sorted(set(roles["ephedrine"]) & set(state.responses)):
        merged.merge(state.responses[name]["map_change"])
    return merged


def fan_quantiles(fan: list) -> tuple:
    if not fan:
        return pd.DataFrame(), 0
    frame = pd.concat(fan, ignore_index=True)
    groups = frame.groupby("minute")
    counts = groups.size()
    quantiles = groups.quantile([0.1, 0.5, 0.9]).unstack()
    return quantiles[counts >= FAN_MIN_SHARE * len(fan)], len(fan)


def clean(value):
    """JSON without NaN: missing figures are null."""
    if isinstance(value, dict):
        return {k: clean(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [clean(v) for v in value]
    if isinstance(value, (np.floating, float)):
        return None if math.isnan(value) else float(value)
    if isinstance(value, np.integer):
        return int(value)
    if isinstance(value, np.bool_):
        return bool(value)
    return value


def figures(report: dict, profiles: pd.DataFrame, responses: pd.DataFrame, state: CoreState, rows: dict,
            references: list, parameters: list, roles: dict, period: int, sample: Sample) -> tuple:
    """The figure list of the report and their PNG images, by id. `profiles` and `responses`: those of
    the sample."""
    listed, images = [], {}
    sampled = f"the {len(profiles)} profiles of the sample"

    def add(figure_id, title, caption, image, used):
        listed.append({"id": figure_id, "title": title, "caption": caption, "profiles": used})
        images[figure_id] = image

    def band(row_id):
        row = rows.get(row_id)
        return (row["low"], row["high"]) if row else None

    # Each per-profile figure (a SUMMARY key), the table row whose range it shades and its threshold lines.
    for column, row_id, lines in (
            ("twa_map", "twa_map", ()),
            ("map_nadir_10", None, ((65, "65 mmHg"), (60, "60 mmHg"))),
            ("map_fall_10_pct", None, ((30, "30 % fall"), (40, "40 % fall"))),
            ("lowest_pas", None, ((100, "100 mmHg"),)),
            ("highest_fc", None, ((100, "100 bpm"),)),
            ("fc_change", "fc_change", ()),
            ("intubation_peak_map", "intubation_sufentanil", ()),
            ("hypnotic_map_change_pct", "propofol_map", ()),
            ("surgery_minutes", next((r["id"] for r in references if r["figure"] == "surgery_minutes"), None), ()),
            ("form_factor", "form_factor", ())):
        reference = rows.get(row_id)
        subset = next((r.get("subset") for r in references if r["id"] == row_id), None)
        caption = ("Per profile" + (f" that {rf.SUBSETS[subset]}" if subset else "") + f", of {sampled}." +
                   (f" Shaded: {reference['reference']} ({reference['source']})." if reference else ""))
        add(f"hist_{column}", SUMMARY[column], caption,
            report_charts.histogram(rf.subset(profiles, subset)[column].tolist(), SUMMARY[column],
                                    band(row_id), reference["reference"] if reference else "", lines), "sample")
    reference = rows.get("ephedrine_map")
    add("hist_ephedrine_map_change", "MAP change 5 min after ephedrine (mmHg)",
        f"Every ephedrine injection of {sampled}." + (f" Shaded: {reference['reference']}." if reference else ""),
        report_charts.histogram(rf.ephedrine_changes(responses, roles), "MAP change 5 min after ephedrine (mmHg)",
                                band("ephedrine_map"), reference["reference"] if reference else ""), "sample")
    labels = {e: f"{kind_of(e, report['kinds'])}: {e}" for e in responses.event.unique()}
    labelled = responses.assign(label=responses.event.map(labels))
    for column, title, axis in (("map_change", "MAP change 5 min after each kind of event (mmHg)",
                                 "MAP change after 5 min (mmHg)"),
                                ("fc_change", "Heart rate change 5 min after each kind of event (bpm)",
                                 "FC change after 5 min (bpm)")):
        add(f"responses_{column[:-len('_change')]}", title,
            f"Box: quartiles and median; whiskers: 10 % and 90 %. Every occurrence, maintenance included, in {sampled}.",
            report_charts.responses(labelled, column, axis), "sample")
    quantiles, fan_count = fan_quantiles(fan_frames(state.raw, roles, period))
    for parameter in parameters:
        add(f"fan_{parameter}", f"{report_charts.parameter_name(parameter)} aligned on the incision",
            f"Median and 10-90 % band over {fan_count} profiles (the first {len(sample.raw)} of the sample, those with an "
            f"incision), where at least {FAN_MIN_SHARE:.0%} of them have a sample.",
            report_charts.fan(quantiles, parameter, fan_count), "raw sample")
    drawn = [(key, state.raw[key]) for key in sample.drawn if key in state.raw]
    add("samples", "Sample profiles", f"The first {SAMPLE_PROFILES} profiles of the sample, in surgery order.",
        report_charts.sample_profiles(drawn), "drawn")
    return listed, images


def read_part(folder: str, manifest: dict, roles: dict, sample: Sample, reading: Reading, part: int) -> list:
    """One part, batch by batch: its core, monitor, patients and clinician states (None for a layer the
    data set does not have)."""
    states = [CoreState(), monitor_report.MonitorState() if monitor_data.has_monitor(manifest) else None,
              patients_report.PatientsState() if patients_data.has_patients(manifest) else None,
              clinician_report.ClinicianState() if clinician_data.has_clinician(manifest) else None]
    for batch in report_stream.batches(folder, manifest, part, reading.chunk_rows):
        figures_of_batch = states[0].add(batch, roles, sample)
        if states[1]:
            states[1].add(batch, sample)
        if states[2]:
            states[2].add(batch, figures_of_batch, sample)
        if states[3]:
            states[3].add(batch, manifest["options"]["period"])
    return states


_WORK = None  # a worker process's arguments of read_part but the part


def _start_worker(*arguments) -> None:
    global _WORK
    _WORK = arguments


def _read_in_worker(part: int) -> tuple:
    return part, read_part(*_WORK, part)


def read_parts(folder: str, manifest: dict, roles: dict, sample: Sample, reading: Reading) -> tuple:
    """Reads every part: the core, monitor, patients and clinician states, each merged in part order. With
    `reading.jobs` above 1, that many worker processes read a part each at a time; the merge is the same,
    so are the figures."""
    mergers = (InOrder(CoreState.merge), InOrder(monitor_report.MonitorState.merge),
               InOrder(patients_report.PatientsState.merge), InOrder(clinician_report.ClinicianState.merge))
    parts = range(manifest["parts"]) if reading.order is None else reading.order
    if reading.jobs > 1:
        context = multiprocessing.get_context("fork")
        with concurrent.futures.ProcessPoolExecutor(reading.jobs, context, _start_worker,
                                                    (folder, manifest, roles, sample, reading)) as pool:
            done = pool.map(_read_in_worker, parts)
            for part, states in done:
                for merger, state in zip(mergers, states):
                    merger.add(part, state)
    else:
        for part in parts:
            for merger, state in zip(mergers, read_part(folder, manifest, roles, sample, reading, part)):
                merger.add(part, state)
    return tuple(merger.result() for merger in mergers)


def make_report(folder: str, references: dict, reading: Reading = Reading(), learnability: bool = False) -> tuple:
    """The report (as JSON) and its images by id; with `learnability`, the section on how hard the
    hypotension task is (task_learnability.py)."""
    manifest = cohort_data.read_manifest(folder)
    roles = references["events"]
    sample = Sample(manifest, reading)
    core, monitor, patients, clinician = read_parts(folder, manifest, roles, sample, reading)
    if core is None or not core.stats("samples", None).n:
        raise ReportError(f"{folder}: the data set holds no profile")
    profiles = pd.concat(core.profiles, ignore_index=True).sort_values(["surgery", "profile"], ignore_index=True)
    responses = pd.concat(core.sampled_responses, ignore_index=True).astype({"event": "object"})
    procedure = procedure_of(manifest)
    applies, left_out = rows_for(references["references"], procedure)
    table = [rf.table_row(reference, core.stats, ephedrine_moments(core, roles)) for reference in applies]
    rows = {row["id"]: row for row in table}
    report = {
        "dataset": {"name": os.path.basename(os.path.normpath(folder)), "options": manifest["options"],
                    "parts": manifest["parts"], "program": manifest.get("program")},
        "profile_count": core.stats("samples", None).n,
        "sample": sample.describe(),
        "procedure": {"name": procedure,
                      "rows_left_out": [{"id": row["id"], "label": row["label"], "procedures": row["procedures"]}
                                        for row in left_out]},
        "kinds": references.get("kinds", {}),
        "table": table,
        "summary": {key: {"label": label, **rf.distribution(core.stats(key, None), profiles[key].tolist())}
                    for key, label in SUMMARY.items()},
        "incidences": rf.incidences(core.stats),
        "responses": response_summary(core, responses, references.get("kinds", {})),
        "limits": references.get("limits", []),
        "sources": references["sources"],
    }
    report["figures"], images = figures(report, profiles, responses, core, rows, applies,
                                        cohort_data.parameters(manifest), roles, manifest["options"]["period"], sample)
    report["profiles"] = {column: profiles[column].tolist() for column in PROFILE_COLUMNS}
    if monitor is not None:
        report["monitor"], monitor_images = monitor_report.monitor_section(monitor, sample, core.raw)
        images.update(monitor_images)
    if patients is not None:
        report["patients"] = patients_report.patients_section(patients, references.get("patients", []))
        report["figures"].append({"id": "patients_pih_by_age", "title": "Post-induction hypotension by age band",
                                  "caption": "Share of profiles with SAP < 90 mmHg within 20 min (PIH, Südfeld et al. "
                                             "2017) and with MAP < 65 mmHg within 10 min of the hypnotic, over every "
                                             "profile.", "profiles": "every"})
        images["patients_pih_by_age"] = patients_report.incidence_figure(report["patients"])
    if physiology_data.has_physiology(manifest):
        report["physiology"] = physiology_report.section(
            core.raw, manifest["options"]["period"], references.get("physiology", []),
            monitor_report.raw_shown(monitor) if monitor is not None else None)
        listed, physiology_images = physiology_report.figures(report["physiology"])
        report["figures"].extend(listed)
        images.update(physiology_images)
    if learnability:
        report["learnability"] = task_learnability.section(folder, references, monitor is not None)
    if clinician is not None:
        report["clinician"] = clinician_report.clinician_section(clinician, references.get("clinician", []))
    return clean(report), images


def json_path(html_path: str) -> str:
    stem, _ = os.path.splitext(html_path)
    return stem + ".json"


def write(path: str, text: str) -> None:
    """Writes `path` whole or not at all (through a temporary file beside it)."""
    temporary = path + ".tmp"
    try:
        with open(temporary, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(temporary, path)
    except OSError as error:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise ReportError(f"cannot write {path}: {error.strerror}") from error


M_MMAP_THRESHOLD = -3  # glibc's mallopt parameter


def keep_memory_flat() -> None:
    """Has glibc's malloc give every large block (128 KiB or more: the chunks' columns) back to the
    system when it is freed. By default the threshold rises to the largest block freed, after which the
    chunks of each batch come from the heap, which fragments and keeps growing from part to part (by
    about 15 MB a part, measured). Elsewhere than glibc, nothing."""
    try:
        ctypes.CDLL(None).mallopt(M_MMAP_THRESHOLD, 128 * 1024)
    except (OSError, AttributeError):
        pass


def main(argv: list) -> int:
    parser = argparse.ArgumentParser(prog="cohort report", description="realism report of a cohort data set")
    parser.add_argument("folder", metavar="DIR")
    parser.add_argument("--html", metavar="FILE", help="the page to write (default DIR/report.html); "
                                                        "its figures go beside it, FILE with the extension .json")
    parser.add_argument("--references", metavar="FILE", default=os.path.join(HERE, "realism.json"))
    parser.add_argument("--jobs", metavar="J", type=int, default=1,
                        help="processes that read the parts (default 1), each holding one part's chunks")
    parser.add_argument("--learnability", action="store_true",
                        help="also train a baseline on the hypotension tasks and say how hard they are")
    arguments = parser.parse_args(argv[1:])
    keep_memory_flat()
    html_path = arguments.html or os.path.join(arguments.folder, "report.html")
    try:
        if json_path(html_path) == html_path:
            raise ReportError(f"--html {html_path}: its figures would take its name; give a page ending in .html")
        references = read_references(arguments.references)
        if arguments.jobs < 1:
            raise ReportError(f"--jobs {arguments.jobs}: give 1 or more")
        report, images = make_report(arguments.folder, references, Reading(jobs=arguments.jobs),
                                     learnability=arguments.learnability)
        page = report_page.page(report, images, os.path.basename(json_path(html_path)))
        write(json_path(html_path), json.dumps(report, indent=1, ensure_ascii=False) + "\n")
        write(html_path, page)
    except (ReportError, OSError, ValueError, KeyError) as error:
        print(f"ERROR: cohort report {arguments.folder}: {error}", file=sys.stderr)
        return 2
    print(f"{html_path}\n{json_path(html_path)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
