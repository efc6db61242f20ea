"""The options of a learning task, checked against the data set and turned into samples.

Every option has one default here; `cohort task` passes on only the options given. A value that is
refused raises OptionError, whose text names the option.
"""

import math
from typing import Optional

from . import cohort_data
from . import monitor_data
from .task_windows import Settings

NAMES = ("hypotension", "artefact")
DEFAULTS = {
    "signals": "PAM,FC",
    "window": "10",
    "stride": "1",
    "inputs": None,  # shown with a monitor, true without
    "labels": "true",
    "threshold": "65",
    "duration": "1",
    "horizon": "5",
    "label_signal": "PAM",
    "split": "70/15/15",
    "seed": "1",
}


class OptionError(ValueError):
    pass


def number(option: str, text, positive: bool = True) -> float:
    try:
        value = float(text)
    except (TypeError, ValueError):
        raise OptionError(f"--{option}: \"{text}\" is not a number") from None
    if not math.isfinite(value) or (positive and value <= 0):
        raise OptionError(f"--{option}: \"{text}\" is not a number above 0")
    return value


def samples(option: str, text, period: int) -> int:
    """Minutes as a whole number of sampling periods."""
    seconds = number(option, text) * 60
    count = round(seconds / period)
    if count < 1 or abs(count * period - seconds) > 1e-6:
        raise OptionError(f"--{option}: {text} min is not a whole number of sampling periods ({period} s)")
    return count


def choice(option: str, text: str, allowed: tuple) -> str:
    if text not in allowed:
        raise OptionError(f"--{option}: \"{text}\" is none of {', '.join(allowed)}")
    return text


def split_shares(text: str) -> tuple:
    """TRAIN/VALIDATION/TEST in percent, summing to 100."""
    pieces = str(text).split("/")
    try:
        shares = tuple(float(piece) for piece in pieces)
    except ValueError:
        shares = ()
    if len(shares) != 3 or any(not math.isfinite(s) or s < 0 for s in shares) or abs(sum(shares) - 100) > 1e-9:
        raise OptionError(f"--split: \"{text}\" is not three shares TRAIN/VALIDATION/TEST in percent summing to 100")
    return shares


def seed(text) -> int:
    text = str(text)
    if not text.isdigit() or not text.isascii() or int(text) >= 2 ** 64:
        raise OptionError(f"--seed: \"{text}\" is not a decimal number from 0 to 18446744073709551615")
    return int(text)


def settings(name: str, manifest: dict, given: dict) -> tuple:
    """The task's Settings, its split shares and seed, and the options as given with the defaults
    filled in (as the task's JSON records them)."""
    unknown = sorted(set(given) - set(DEFAULTS))
    if unknown:
        raise OptionError(f"unknown option {unknown[0]!r}; the options are {', '.join(DEFAULTS)}")
    choice("NAME", name, NAMES)
    monitor = monitor_data.has_monitor(manifest)
    options = {**DEFAULTS, **{k: v for k, v in given.items() if v is not None}}
    if options["inputs"] is None:
        options["inputs"] = "shown" if monitor else "true"
    period = int(manifest["options"]["period"])
    parameters = cohort_data.parameters(manifest)
    signals = tuple(s for s in str(options["signals"]).split(",")) if options["signals"] != "" else ()
    if not signals or len(set(signals)) != len(signals):
        raise OptionError(f"--signals: \"{options['signals']}\" names no signal or one twice")
    for signal in signals:
        if signal not in parameters:
            raise OptionError(f"--signals: \"{signal}\" is not a signal of the data set ({', '.join(parameters)})")
    inputs = choice("inputs", options["inputs"], ("shown", "true"))
    labels = choice("labels", options["labels"], ("true", "shown"))
    label_signal = options["label_signal"]
    if name == "artefact":
        if label_signal not in parameters:
            raise OptionError(f"--label-signal: \"{label_signal}\" is not a signal of the data set ({', '.join(parameters)})")
        if inputs != "shown":
            raise OptionError("--inputs: the artefact task reads the shown values (--inputs shown)")
    if not monitor and (inputs == "shown" or (name == "hypotension" and labels == "shown") or name == "artefact"):
        raise OptionError(f"{'the artefact task' if name == 'artefact' else 'shown inputs or labels'} need a data set "
                          "made with a monitor (cohort generate --monitor FILE)")
    result = Settings(
        name=name, signals=signals, inputs=inputs, labels=labels,
        length=samples("window", options["window"], period),
        stride=samples("stride", options["stride"], period),
        horizon=samples("horizon", options["horizon"], period),
        threshold=number("threshold", options["threshold"]),
        duration_s=number("duration", options["duration"]) * 60,
        label_signal=label_signal, period=period, monitor=monitor)
    return result, split_shares(options["split"]), seed(options["seed"]), {k: str(v) for k, v in options.items()}
