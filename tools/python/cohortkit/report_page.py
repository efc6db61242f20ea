"""The report as one self-contained HTML page: figures embedded as data: URIs, no network."""

from . import clinician_report
from . import monitor_report
from . import patients_report
from . import physiology_report
from . import task_learnability
from .html_parts import cell, esc, figure_block, number, table

# Records script errors and, once the page has loaded, how many images decoded:
# data-errors, data-images, data-images-loaded on <html> (read back by the browser test). It comes first
# in <head> so that it sees every error of the page.
CHECK_SCRIPT = """<script>
var pageErrors = 0;
window.addEventListener("error", function () { pageErrors += 1; document.documentElement.setAttribute("data-errors", pageErrors); });
window.addEventListener("load", function () {
  var images = document.images, loaded = 0;
  for (var i = 0; i < images.length; i++) if (images[i].complete && images[i].naturalWidth > 0) loaded += 1;
  document.documentElement.setAttribute("data-images", images.length);
  document.documentElement.setAttribute("data-images-loaded", loaded);
  document.documentElement.setAttribute("data-errors", pageErrors);
});
</script>"""

STYLE = """<style>
body { font-family: sans-serif; margin: 1.5em auto; max-width: 1100px; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }
th { background: #f0f0f0; }
td.num { text-align: right; white-space: nowrap; }
.inside { background: #d9f2d9; } .outside { background: #f9d6d5; } .not-comparable { background: #eeeeee; }
figure { display: inline-block; margin: 0.5em; vertical-align: top; }
figcaption { font-size: 0.85em; max-width: 640px; }
.note { font-size: 0.85em; color: #555; }
</style>"""


def comparison(report: dict) -> str:
    rows, classes = [], []
    for row in report["table"]:
        verdict = esc(row["verdict"])
        if row.get("reason"):
            verdict += f"<br><span class=note>{esc(row['reason'])}</span>"
        if row.get("limit"):
            verdict += f"<br><span class=note>model limit: {esc(row['limit'])}</span>"
        digits = row.get("digits") or 1
        value = "–" if row["value"] is None else f"{number(row['value'], digits)} {esc(row['unit'])} (n = {row['n']})"
        rows.append([cell(esc(row["label"])), cell(value, True),
                     cell(f"{esc(row['reference'])}<br><span class=note>range {number(row['low'], digits)} to "
                          f"{number(row['high'], digits)}: {esc(row['range_basis'])}</span>"),
                     cell(f"<a href=\"#source-{esc(row['source'])}\">{esc(row['source'])}</a>"), cell(verdict)])
        classes.append(row["verdict"].replace(" ", "-"))
    return table(["figure", "this data set", "published reference", "source", "verdict"], rows, classes)


def procedure_note(report: dict) -> str:
    procedure = report["procedure"]
    text = f"<p>Procedure: {esc(procedure['name'])}. "
    left_out = procedure["rows_left_out"]
    if left_out:
        text += "Reference rows of other procedures, left out: " + "; ".join(
            f"{esc(row['label'])} ({esc(', '.join(row['procedures']))})" for row in left_out) + "."
    else:
        text += "Every reference row applies to it."
    return text + "</p>"


def summaries(report: dict) -> str:
    rows = []
    for key, entry in report["summary"].items():
        rows.append([cell(esc(entry["label"]))] + [cell(number(entry[k]), True)
                                                   for k in ("mean", "sd", "p10", "median", "p90")]
                    + [cell(entry["n"], True)])
    return table(["per profile", "mean", "SD", "10 %", "median", "90 %", "n"], rows)


def incidence_table(report: dict) -> str:
    rows = [[cell(esc(entry["label"])), cell(number(entry["percent"]), True),
             cell(f"{entry['count']} / {entry['n']}", True)] for entry in report["incidences"].values()]
    return table(["incidence", "% of profiles", "profiles"], rows)


def response_table(report: dict) -> str:
    rows = []
    for entry in report["responses"]:
        rows.append([cell(esc(entry["event"])), cell(esc(entry["kind"])), cell(entry["map_change"]["n"], True)]
                    + [cell(number(entry[c][k]), True) for c in ("map_change", "fc_change")
                       for k in ("mean", "p10", "median", "p90")])
    return table(["event", "kind", "n", "MAP mean", "MAP 10 %", "MAP median", "MAP 90 %",
                  "FC mean", "FC 10 %", "FC median", "FC 90 %"], rows)


PROFILES_USED = {
    "every": "every profile",
    "sample": "the sample's {figure_profiles} profiles",
    "raw sample": "the first {raw_profiles} profiles of the sample",
    "drawn": "the first {drawn} profiles of the sample",
}


def reading(report: dict) -> str:
    """What the report read: which figures cover every profile, and which come from its sample."""
    sample = report["sample"]
    counts = {**sample, "drawn": len(sample["drawn"])}
    drawn = ", ".join(f"surgery {s} profile {p}" for s, p in sample["drawn"])
    monitor, patients = bool(report.get("monitor")), bool(report.get("patients"))
    exact = ["the table against published figures", "the n, mean, SD, least and greatest value of each per-profile "
             "figure and of each response", "the incidences"] + \
        (["the monitor's rows and artefact shares"] if monitor else []) + \
        (["the patients' case mix, incidences by group, slopes and differences"] if patients else [])
    sampled = ["the 10 %, median and 90 % points", "the histograms and box plots"] + \
        (["the odds ratios"] if patients else [])
    raw = ["the fan charts"] + (["the monitor's drawn profile"] if monitor else [])
    kinds = {}  # profiles used -> the figures' titles
    for figure in report["figures"]:
        kinds.setdefault(figure["profiles"], []).append(figure["title"])
    rows = [[cell(esc(PROFILES_USED[kind].format(**counts))), cell(esc("; ".join(titles)))]
            for kind, titles in kinds.items()]
    return (f"<p>Exact, over every one of the {report['profile_count']} profiles: {esc('; '.join(exact))}. "
            f"From the sample's {sample['figure_profiles']} profiles (their figures are the JSON's "
            f"<code>profiles</code>): {esc('; '.join(sampled))}. From the first {sample['raw_profiles']} of them "
            f"(<code>sample.raw</code> in the JSON): {esc('; '.join(raw))}. Drawn whole: {esc(drawn)}.</p>"
            f"<p class=note>The sample: {esc(sample['rule'])} (N = {sample['seed']}); the {sample['figure_profiles']} "
            f"profiles of lowest rank of the data set's {sample['data_set_profiles']}, chosen before any part is read: "
            f"the same at every run and in any reading order.</p>"
            + table(["profiles used", "figures"], rows))


def page(report: dict, images: dict, json_name: str) -> str:
    data = report["dataset"]
    options = data["options"]
    limits = "".join(f"<li>{esc(text)}</li>" for text in report["limits"]) or \
        "<li>None recorded in the reference file.</li>"
    sources = "".join(f'<li id="source-{esc(key)}"><b>{esc(key)}</b>: {esc(text)}</li>'
                      for key, text in report["sources"].items())
    figures = "".join(figure_block(f, images[f["id"]]) for f in report["figures"])
    return f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
{CHECK_SCRIPT}
<title>Realism report: {esc(data['name'])}</title>
{STYLE}</head>
<body>
<h1>Realism report: {esc(data['name'])}</h1>
<p>{options['surgeries']} surgeries × {options['profiles']} profiles, sampled every {options['period']} s, seed
{options['seed']}, {data['parts']} part(s); {report['profile_count']} profiles read. Every figure below is also in
<a href="{esc(json_name)}">{esc(json_name)}</a>. How each value is computed, and what each reference means:
docs/realism.md.</p>
<h2>What was read</h2>
{reading(report)}
<h2>This data set against published figures</h2>
{procedure_note(report)}
{comparison(report)}
<h2>Per profile</h2>
{summaries(report)}
<h2>Incidences</h2>
{incidence_table(report)}
<h2>Responses to events</h2>
<p class=note>Change 5 minutes after each event (value at t + 5 min minus the value just before t), every
occurrence, maintenance re-injections included.</p>
{response_table(report)}
{monitor_report.html_section(report, images)}
{patients_report.html_section(report)}
{physiology_report.html_section(report)}
{task_learnability.html_section(report)}
{clinician_report.html_section(report)}
<h2>Figures</h2>
{figures}
<h2>What the model or the time line makes impossible</h2>
<ul>{limits}</ul>
<h2>Sources</h2>
<ul>{sources}</ul>
</body></html>
"""
