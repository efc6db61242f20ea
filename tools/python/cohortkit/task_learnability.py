"""How hard the hypotension task of a data set is: a baseline trained on the train split and scored on
the test split, against published results on real records (member "learnability" of realism.json).

The baseline is scikit-learn's histogram gradient boosting (Debian's python3-sklearn), or, where
scikit-learn is absent, a logistic regression fitted here by Newton's method on the same features
(missing values as the training mean, standardised). Its features: every value of the window
(and the seconds since each was shown, with shown inputs), with or without the time since the start.

The tasks read are those of `cohort task hypotension` with their defaults (MAP < 65 mmHg for 1 min,
windows of 10 min of MAP and heart rate) at horizons 5, 10 and 15 min, one window every STRIDE_MIN
minutes, from the first parts holding MAX_PROFILES profiles at most.
"""

import math
from typing import Optional

import numpy as np

from . import task_build

HORIZONS = (5, 10, 15)
STRIDE_MIN = 5
MAX_PROFILES = 20_000
GAIN_NOTED = 0.02  # an AUROC gain from the time since the start at least this large is called out


def sklearn_or_none():
    try:
        from sklearn.ensemble import HistGradientBoostingClassifier
        from sklearn.metrics import average_precision_score, roc_auc_score
    except ImportError:
        return None
    return HistGradientBoostingClassifier, roc_auc_score, average_precision_score


def features(arrays: dict, elapsed: bool) -> np.ndarray:
    x = arrays["x"].reshape(len(arrays["x"]), -1).astype(np.float64)
    return np.column_stack([x, arrays["elapsed"].astype(np.float64)]) if elapsed else x


def logistic_fit_predict(train_x, train_y, test_x, steps: int = 25, ridge: float = 1e-3) -> np.ndarray:
    """Logistic regression by Newton's method (L2 penalty `ridge`), on standardised features."""
    mean = np.nanmean(train_x, axis=0)
    mean = np.where(np.isnan(mean), 0.0, mean)

    def prepare(x):
        x = np.where(np.isnan(x), mean, x)
        return x

    train_x = prepare(train_x)
    scale = train_x.std(axis=0)
    scale[scale == 0] = 1.0
    a = np.column_stack([np.ones(len(train_x)), (train_x - mean) / scale])
    w = np.zeros(a.shape[1])
    for _ in range(steps):
        p = 1 / (1 + np.exp(-np.clip(a @ w, -30, 30)))
        gradient = a.T @ (p - train_y) + ridge * w
        hessian = (a * (p * (1 - p))[:, None]).T @ a + ridge * np.eye(a.shape[1])
        w -= np.linalg.solve(hessian, gradient)
    b = np.column_stack([np.ones(len(test_x)), (prepare(test_x) - mean) / scale])
    return b @ w


def auroc(y: np.ndarray, score: np.ndarray) -> float:
    """The area under the ROC curve (the Mann-Whitney statistic, ties counted half)."""
    order = np.argsort(score, kind="stable")
    ranks = np.empty(len(score))
    sorted_scores = score[order]
    _, first, counts = np.unique(sorted_scores, return_index=True, return_counts=True)
    ranks[order] = np.repeat(first + (counts + 1) / 2, counts)
    positives = y == 1
    n1, n0 = positives.sum(), (~positives).sum()
    return float((ranks[positives].sum() - n1 * (n1 + 1) / 2) / (n1 * n0))


def average_precision(y: np.ndarray, score: np.ndarray) -> float:
    order = np.argsort(-score, kind="stable")
    hits = y[order] == 1
    precision = np.cumsum(hits) / np.arange(1, len(hits) + 1)
    return float(precision[hits].sum() / hits.sum())


def score(train: dict, test: dict, elapsed: bool) -> dict:
    """AUROC and average precision of the baseline on `test`; None where a split lacks a class."""
    result = {"train_windows": int(len(train["y"])), "test_windows": int(len(test["y"])),
              "test_positive": int(test["y"].sum()), "auroc": None, "average_precision": None}
    if len(set(train["y"].tolist())) < 2 or len(set(test["y"].tolist())) < 2:
        return result
    learn = sklearn_or_none()
    train_x, test_x = features(train, elapsed), features(test, elapsed)
    if learn is not None:
        model = learn[0](max_iter=100, random_state=0).fit(train_x, train["y"])
        predicted = model.predict_proba(test_x)[:, 1]
        result["auroc"] = float(learn[1](test["y"], predicted))
        result["average_precision"] = float(learn[2](test["y"], predicted))
    else:
        predicted = logistic_fit_predict(train_x, train["y"].astype(np.float64), test_x)
        result["auroc"] = auroc(test["y"], predicted)
        result["average_precision"] = average_precision(test["y"], predicted)
    return result


def gathered(folder: str, horizon: int, inputs: str) -> tuple:
    """The train and test windows of the task at `horizon` with `inputs`, from the parts read."""
    prepared = task_build.prepare(folder, "hypotension", {"horizon": str(horizon), "inputs": inputs,
                                                          "stride": str(STRIDE_MIN)})
    options = prepared.manifest["options"]
    per_part = int(options["block"]) * int(options["profiles"])
    parts = max(1, MAX_PROFILES // per_part)
    pieces = [{"x": found.x(), **found.keys, "split": split_of}
              for found, split_of in task_build.windows(folder, prepared, parts)]
    joined = {key: np.concatenate([p[key] for p in pieces]) for key in pieces[0]}
    split = joined["split"]
    return ({key: value[split == 0] for key, value in joined.items()},
            {key: value[split == 2] for key, value in joined.items()}), \
        min(parts * per_part, int(options["surgeries"]) * int(options["profiles"]))


def subset(arrays: dict, chosen: Optional[np.ndarray]) -> dict:
    return arrays if chosen is None else {key: value[chosen] for key, value in arrays.items()}


def verdict(value: Optional[float], reference: dict) -> str:
    if value is None:
        return "not comparable: a split holds one class only"
    if value > reference["high"]:
        return "easier than real records"
    if value < reference["low"]:
        return "harder than real records"
    return "inside"


def section(folder: str, references: dict, monitor: bool) -> dict:
    """The learnability section of the report: a row per horizon, inputs, pressure source and
    time-since-start feature, each with its published range when there is one, and plain findings."""
    member = references.get("learnability", {})
    published = {row["applies_to"]: row for row in member.get("rows", [])}
    rows, profiles = [], 0
    for horizon in HORIZONS:
        for inputs in (("true", "shown") if monitor else ("true",)):
            (train, test), profiles = gathered(folder, horizon, inputs)
            sources = ("arterial", "cuff") if inputs == "shown" else ("any",)
            for source in sources:
                pick_train = None if source == "any" else train["bp_source"] == source
                pick_test = None if source == "any" else test["bp_source"] == source
                for elapsed in (True, False):
                    figures = score(subset(train, pick_train), subset(test, pick_test), elapsed)
                    reference = published.get(source if inputs == "shown" else "true")
                    rows.append({"horizon_min": horizon, "inputs": inputs, "bp_source": source,
                                 "time_since_start": elapsed, **figures,
                                 "reference": reference["reference"] if reference else None,
                                 "low": reference["low"] if reference else None,
                                 "high": reference["high"] if reference else None,
                                 "source": reference["source"] if reference else None,
                                 "verdict": verdict(figures["auroc"], reference) if reference else "no published figure"})
    return {"model": "gradient boosting (scikit-learn)" if sklearn_or_none() else "logistic regression (numpy)",
            "profiles_read": profiles, "stride_min": STRIDE_MIN, "rows": rows, "findings": findings(rows),
            "about": member.get("about"), "sources": member.get("sources", {})}


def findings(rows: list) -> list:
    """Plain sentences: where the task is easier than real records, and the time-since-start gain."""
    said = []
    pairs = {}
    for row in rows:
        pairs.setdefault((row["horizon_min"], row["inputs"], row["bp_source"]), {})[row["time_since_start"]] = row
    for (horizon, inputs, source), pair in pairs.items():
        with_it, without = pair[True]["auroc"], pair[False]["auroc"]
        if with_it is None or without is None:
            continue
        gain = with_it - without
        what = f"{inputs} inputs" + ("" if source == "any" else f", {source}")
        if gain >= GAIN_NOTED:
            said.append(f"{horizon} min, {what}: the time since the start lifts AUROC by {gain:.3f} "
                        f"({without:.3f} to {with_it:.3f}); hypotension here follows the schedule of the "
                        "surgery's events, so a forecaster learns event timers rather than the pressure's course.")
        if pair[False]["verdict"] == "easier than real records":
            said.append(f"{horizon} min, {what}: AUROC {without:.3f} without the time since the start is above "
                        f"the published {pair[False]['reference']}: the task is easier than on real records.")
    if not said:
        said.append("No baseline score is above its published range and the time since the start adds less than "
                    f"{GAIN_NOTED} AUROC at every horizon.")
    return said


def html_section(report: dict) -> str:
    from .html_parts import esc, value_text
    section = report.get("learnability")
    if not section:
        return ""
    rows = "".join(
        f"<tr><td>{r['horizon_min']} min</td><td>{esc(r['inputs'])}</td><td>{esc(r['bp_source'])}</td>"
        f"<td>{'with' if r['time_since_start'] else 'without'}</td><td class=num>{value_text(r['auroc'], 3)}</td>"
        f"<td class=num>{value_text(r['average_precision'], 3)}</td><td class=num>{r['train_windows']}</td>"
        f"<td class=num>{r['test_windows']} ({r['test_positive']} positive)</td><td>{esc(r['reference'])}</td>"
        f"<td>{esc(r['source'])}</td><td>{esc(r['verdict'])}</td></tr>" for r in section["rows"])
    said = "".join(f"<li>{esc(s)}</li>" for s in section["findings"])
    sources = "".join(f"<li>{esc(key)}: {esc(text)}</li>" for key, text in section["sources"].items())
    return (f"<h2>Learnability</h2><p class=note>Forecasting MAP &lt; 65 mmHg for 1 min from the last 10 min of MAP and "
            f"heart rate; baseline: {esc(section['model'])}, trained on the train split and scored on the test split "
            f"(by surgery), {section['profiles_read']} profiles read, a window every {section['stride_min']} min.</p>"
            f"<ul>{said}</ul><table><tr><th>horizon</th><th>inputs</th><th>pressure</th><th>time since start</th>"
            f"<th>AUROC</th><th>average precision</th><th>train windows</th><th>test windows</th><th>published AUROC</th>"
            f"<th>source</th><th>verdict</th></tr>{rows}</table><p class=note>{esc(section['about'])}</p><ul>{sources}</ul>")
