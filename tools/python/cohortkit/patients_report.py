"""The report's "patients" section: who the patients of a data set made with a population file are
(the case mix), and how post-induction hypotension and the other published gradients follow them,
against the rows "patients" of docs/realism.json.

Post-induction hypotension (PIH) is defined as Südfeld et al. (Br J Anaesth 2017) define it: a
systolic pressure below 90 mmHg within 20 minutes of the hypnotic (their norepinephrine criterion has
no counterpart in the model); beside it, the report's own MAP < 65 mmHg within 10 minutes. The odds
ratios come from a logistic regression fitted by Newton's method (numpy): PIH on age and the
pre-induction systolic pressure (Südfeld's two continuous predictors), the ASA class (II, III, IV
against I), BMI >= 30, a baseline MAP < 70 mmHg and each treatment, on the report's sample of
profiles; every other figure of the section is counted over every profile, batch by batch.
"""

import html
import math

import numpy as np
import pandas as pd

from . import html_parts
from . import patients_data
from . import realism_figures as rf
from . import report_charts
from .report_sample import key
from .report_stats import CoMoments, Moments, merge_maps, within

AGE_BANDS = (("< 50", 0, 50), ("50-64", 50, 65), (">= 65", 65, 200))
ASA_NAMES = {1: "I", 2: "II", 3: "III", 4: "IV"}


def logistic_fit(x: np.ndarray, y: np.ndarray, iterations: int = 50) -> tuple:
    """Coefficients (intercept first) and their standard errors of the logistic regression of y on x."""
    design = np.column_stack([np.ones(len(y)), x])
    beta = np.zeros(design.shape[1])
    for _ in range(iterations):
        p = 1 / (1 + np.exp(-design @ beta))
        w = p * (1 - p)
        hessian = design.T @ (design * w[:, None]) + 1e-9 * np.eye(design.shape[1])
        step = np.linalg.solve(hessian, design.T @ (y - p))
        beta += step
        if np.max(np.abs(step)) < 1e-10:
            break
    p = 1 / (1 + np.exp(-design @ beta))
    covariance = np.linalg.inv(design.T @ (design * (p * (1 - p))[:, None]) + 1e-9 * np.eye(design.shape[1]))
    return beta, np.sqrt(np.diag(covariance))


def odds_ratios(frame: pd.DataFrame, treatments: list) -> dict:
    """{predictor: (OR, low, high)} (95 % Wald intervals) of the multivariable model of PIH."""
    known = frame[frame.pih_sap_90_20.notna()]
    columns = {"age": known.age.astype(float), "sap_begin": known.sap_begin.astype(float)}
    for asa in (2, 3, 4):
        if (known.asa == asa).any():
            columns[f"asa_{ASA_NAMES[asa]}"] = (known.asa == asa).astype(float)
    columns["bmi_30"] = (known.bmi >= 30).astype(float)
    columns["map_below_70"] = (known.map_begin < 70).astype(float)
    for name in treatments:
        columns[name] = known[name].astype(float)
    # A yes-no predictor enters the model when each of its two groups holds 10 profiles or more.
    kept = {k: v for k, v in columns.items()
            if v.nunique() > 1 and (k in ("age", "sap_begin") or min(v.sum(), len(v) - v.sum()) >= 10)}
    if len(known) < 20 or not kept:
        return {}
    names = list(kept)
    beta, se = logistic_fit(np.column_stack([kept[n].to_numpy() for n in names]),
                            known.pih_sap_90_20.astype(float).to_numpy())
    # A predictor that separates the outcome (no case in one of its groups) has no finite odds ratio:
    # its exponent is clipped (an odds ratio of about 1e300, shown as such).
    def odds(x):
        return math.exp(min(max(x, -690.0), 690.0))
    return {n: (odds(b), odds(b - 1.96 * s), odds(b + 1.96 * s)) for n, b, s in zip(names, beta[1:], se[1:])}


def group_masks(frame: pd.DataFrame, treatments: list) -> dict:
    """The groups of the incidence table: {kind: [(label, mask)]}."""
    groups = {
        "age band": [(label, (frame.age >= low) & (frame.age < high)) for label, low, high in AGE_BANDS],
        "ASA class": [(f"ASA {name}", frame.asa == asa) for asa, name in ASA_NAMES.items()],
        "BMI": [("BMI < 30", frame.bmi < 30), ("BMI >= 30", frame.bmi >= 30)],
        "baseline MAP": [("MAP >= 70", frame.map_begin >= 70), ("MAP < 70", frame.map_begin < 70)],
    }
    for name in treatments:
        groups[name] = [(f"without {name}", frame[name] == 0), (f"with {name}", frame[name] == 1)]
    return groups


def shares_of(frame: pd.DataFrame, treatments: list) -> dict:
    """The yes-no columns of the case mix: {label: mask}."""
    shares = {f"age {label} (%)": (frame.age >= low) & (frame.age < high) for label, low, high in AGE_BANDS}
    shares.update({"women (%)": frame.sex == "F", "BMI >= 30 (%)": frame.bmi >= 30})
    shares.update({f"ASA {name} (%)": frame.asa == asa for asa, name in ASA_NAMES.items()})
    shares.update({f"{name} (%)": frame[name] == 1 for name in treatments})
    return shares


SLOPES = {  # figure: (profiles kept, y) against age
    "sap_slope": (lambda f: f.age >= 0, lambda f: f.sap_begin),
    "dap_slope_young": (lambda f: f.age < 50, lambda f: f.dap_begin),
    "dap_slope_old": (lambda f: f.age >= 60, lambda f: f.dap_begin),
    "pulse_pressure_slope": (lambda f: f.age >= 0, lambda f: f.sap_begin - f.dap_begin),
}


class PatientsState:
    """What the section keeps of the batches read: counts, moments and co-moments over every profile,
    and the sample's figures with their patients (the odds ratios)."""

    def __init__(self):
        self.treatments = None
        self.moments = {}   # age, bmi -> Moments
        self.counts = {}    # "patients" and each yes-no column of the case mix -> profiles
        self.groups = {}    # kind -> label -> {"n", "pih_known", "pih", "map_known", "map"}
        self.slopes = {}    # figure -> CoMoments
        self.beta = {}      # "with" / "without" -> {"n": profiles, column: Moments}
        self.sampled = []   # DataFrames

    def merge(self, other: "PatientsState") -> "PatientsState":
        self.treatments = self.treatments if self.treatments is not None else other.treatments
        for name in ("moments", "counts", "groups", "slopes", "beta"):
            merge_maps(getattr(self, name), getattr(other, name))
        self.sampled += other.sampled
        return self

    def add(self, batch, figures: pd.DataFrame, sample) -> None:
        """Adds a batch: its patients and the per-profile figures of its profiles."""
        if self.treatments is None:
            self.treatments = patients_data.treatments(batch.patients)
        frame = figures.merge(batch.patients, on=["surgery", "profile"], validate="one_to_one")
        pih, below_65 = (rf.numbers(frame[c]) for c in ("pih_sap_90_20", "map_below_65"))
        merge_maps(self.moments, {"age": Moments.of(frame.age), "bmi": Moments.of(frame.bmi)})
        merge_maps(self.counts, {"patients": len(frame),
                                 **{label: int(mask.sum()) for label, mask in shares_of(frame, self.treatments).items()}})
        for kind, groups in group_masks(frame, self.treatments).items():
            for label, mask in groups:
                mask = mask.to_numpy()
                merge_maps(self.groups.setdefault(kind, {}), {label: {
                    "n": int(mask.sum()), "pih_known": int((~np.isnan(pih[mask])).sum()), "pih": int(np.nansum(pih[mask])),
                    "map_known": int((~np.isnan(below_65[mask])).sum()), "map": int(np.nansum(below_65[mask]))}})
        for figure, (kept, y) in SLOPES.items():
            chosen = frame[kept(frame)]
            merge_maps(self.slopes, {figure: CoMoments.of(chosen.age, y(chosen))})
        if "beta_blocker" in frame:
            for group, taken in (("with", 1), ("without", 0)):
                chosen = frame[frame.beta_blocker == taken]
                merge_maps(self.beta, {group: {"n": len(chosen), **{c: Moments.of(chosen[c])
                                                                    for c in ("intubation_fc_rise", "highest_fc")}}})
        self.sampled.append(frame[np.isin(key(frame.surgery.to_numpy(), frame.profile.to_numpy()), sample.figure_keys)])


def incidence_rows(groups: dict) -> list:
    def percent(yes, known):
        return 100 * (yes / known) if known else None
    return [{"group": label, "n": g["n"], "pih": percent(g["pih"], g["pih_known"]),
             "map_below_65": percent(g["map"], g["map_known"])} for label, g in groups.items()]


def figures_of(state: PatientsState, ratios: dict) -> dict:
    """The values that the rows of realism.json "patients" name: the odds ratios (of the sample), the
    rest over every profile."""
    def ratio(name):
        return ratios.get(name, (None,))[0]

    def slope(name):
        value = state.slopes[name].slope() if name in state.slopes else None
        return None if value is None else 10 * value

    def difference(column):
        with_, without = state.beta.get("with"), state.beta.get("without")
        if not with_ or not without or not with_["n"] or not without["n"]:
            return None
        return with_[column].mean - without[column].mean
    values = {
        "pih_or_age": ratio("age"), "pih_or_asa_iii": ratio("asa_III"), "pih_or_bmi_30": ratio("bmi_30"),
        "pih_or_map_below_70": ratio("map_below_70"), "pih_or_acei_arb": ratio("acei_arb"),
        "pih_or_beta_blocker": ratio("beta_blocker"),
        **{name: slope(name) for name in SLOPES},
        "intubation_fc_rise_beta_blocker": difference("intubation_fc_rise"),
        "highest_fc_beta_blocker": difference("highest_fc"),
    }
    return {k: (None if v is None or (isinstance(v, float) and math.isnan(v)) else v) for k, v in values.items()}


def case_mix(state: PatientsState) -> list:
    counts, n = state.counts, state.counts["patients"]
    age, bmi = state.moments["age"], state.moments["bmi"]
    labels = [label for label in counts if label != "patients"]

    def share(label):
        return label, 100 * (counts[label] / n), ""
    rows = [("patients", n, ""), ("age, mean (SD)", age.mean, f"{age.sd():.1f}")]
    rows += [share(label) for label in labels if label.startswith("age ")]
    rows += [share("women (%)"), ("BMI, mean (SD)", bmi.mean, f"{bmi.sd():.1f}")]
    rows += [share(label) for label in labels if not label.startswith("age ") and label != "women (%)"]
    return [{"label": label, "value": float(value), "sd": sd} for label, value, sd in rows]


def patients_section(state: PatientsState, references: list) -> dict:
    """The section: the case mix, the incidences by group, the gradients and the differences over every
    profile; the odds ratios from the report's sample."""
    sampled = pd.concat(state.sampled, ignore_index=True)
    ratios = odds_ratios(sampled, state.treatments)
    values = figures_of(state, ratios)
    rows = []
    for reference in references:
        value = values.get(reference["figure"])
        low, high = reference.get("low"), reference.get("high")
        verdict = "" if value is None else ("inside" if within(value, low, high) else "outside")
        rows.append({"id": reference["id"], "label": reference["label"], "value": value, "unit": reference.get("unit", ""),
                     "reference": reference["reference"], "low": low, "high": high, "source": reference["source"],
                     "verdict": verdict})
    return {
        "definition": "PIH: systolic pressure below 90 mmHg within 20 min of the hypnotic (Südfeld et al. 2017, "
                      "without their norepinephrine criterion); MAP < 65: within 10 min of the hypnotic",
        "case_mix": case_mix(state),
        "incidence": {kind: incidence_rows(groups) for kind, groups in state.groups.items()},
        "odds_ratios": [{"predictor": k, "or": v[0], "low": v[1], "high": v[2]} for k, v in ratios.items()],
        "odds_ratio_profiles": len(sampled),
        "rows": rows,
    }


def incidence_figure(section: dict) -> bytes:
    """Post-induction hypotension by age band: PIH (SAP < 90) and MAP < 65, with the number of profiles."""
    rows = section["incidence"]["age band"]
    figure, axes = report_charts.plt.subplots(figsize=(6.4, 3.4))
    x = np.arange(len(rows))
    for offset, key, label, colour in ((-0.2, "pih", "SAP < 90 mmHg, 20 min (PIH)", "tab:red"),
                                       (0.2, "map_below_65", "MAP < 65 mmHg, 10 min", "tab:blue")):
        heights = [r[key] or 0 for r in rows]
        axes.bar(x + offset, heights, width=0.4, color=colour, label=label)
    axes.set_xticks(x, [f"{r['group']}\n(n = {r['n']})" for r in rows])
    axes.set_xlabel("age band (years)")
    axes.set_ylabel("profiles with hypotension after the hypnotic (%)")
    axes.legend(fontsize=7, loc="upper left")
    return report_charts.png(figure)


def html_section(report: dict) -> str:
    """The section of the page ("" without a population file)."""
    section = report.get("patients")
    if not section:
        return ""
    esc, text = html.escape, html_parts.value_text
    mix = "".join(f"<tr><td>{esc(r['label'])}</td><td>{text(r['value'])}"
                  f"{' (' + esc(r['sd']) + ')' if r['sd'] else ''}</td></tr>" for r in section["case_mix"])
    incidence = "".join(f"<tr><td>{esc(kind)}</td><td>{esc(r['group'])}</td><td>{r['n']}</td><td>{text(r['pih'])}</td>"
                        f"<td>{text(r['map_below_65'])}</td></tr>"
                        for kind, rows in section["incidence"].items() for r in rows)
    ratios = "".join(f"<tr><td>{esc(r['predictor'])}</td><td>{text(r['or'], 3)}</td>"
                     f"<td>{text(r['low'], 3)} to {text(r['high'], 3)}</td></tr>" for r in section["odds_ratios"])
    return (f"<h2>Patients</h2><p class=note>Who the patients are (the population file, docs/population.md), and "
            f"the published gradients. {esc(section['definition'])}. Every figure is over every profile but the odds "
            f"ratios (and the rows that quote them): those of the {section['odds_ratio_profiles']} profiles of the "
            f"report's sample.</p>"
            f"{html_parts.reference_table(section['rows'], 3)}"
            f"<h3>Case mix</h3><table><tr><th></th><th>this data set</th></tr>{mix}</table>"
            f"<h3>Post-induction hypotension by group (%)</h3><table><tr><th></th><th>group</th><th>n</th>"
            f"<th>PIH (SAP &lt; 90, 20 min)</th><th>MAP &lt; 65 (10 min)</th></tr>{incidence}</table>"
            f"<h3>Odds ratios of PIH (multivariable logistic fit)</h3><table><tr><th>predictor</th><th>OR</th>"
            f"<th>95 % CI</th></tr>{ratios}</table>")
