"""Streamed statistics of the report: what it keeps of every profile while it reads a data set part by
part, in memory that does not grow with the data set.

Moments holds a column's count, sum, mean, sum of squared deviations, least and greatest value over
the values read so far (NaN and None left out); two are merged by the pairwise rule of Chan et al.,
so a mean or an SD over every profile needs no row kept. The parts' statistics are merged in part
order whatever order the parts are read in (InOrder): the figures are the same bytes for any order.
"""

import math
from typing import Callable, Dict, Optional

import numpy as np

NAN = float("nan")


class Moments:
    __slots__ = ("n", "total", "mean", "m2", "low", "high")

    def __init__(self):
        self.n, self.total, self.mean, self.m2, self.low, self.high = 0, 0.0, NAN, 0.0, NAN, NAN

    @classmethod
    def of(cls, values) -> "Moments":
        values = np.asarray(values, dtype=float)
        values = values[~np.isnan(values)]
        out = cls()
        if values.size:
            out.n, out.total = int(values.size), float(values.sum())
            out.mean = float(values.mean())
            out.m2 = float(np.sum((values - out.mean) ** 2))
            out.low, out.high = float(values.min()), float(values.max())
        return out

    def merge(self, other: "Moments") -> "Moments":
        if other.n == 0:
            return self
        if self.n == 0:
            self.n, self.total, self.mean, self.m2, self.low, self.high = \
                other.n, other.total, other.mean, other.m2, other.low, other.high
            return self
        n = self.n + other.n
        delta = other.mean - self.mean
        self.mean += delta * other.n / n
        self.m2 += other.m2 + delta * delta * self.n * other.n / n
        self.n, self.total = n, self.total + other.total
        self.low, self.high = min(self.low, other.low), max(self.high, other.high)
        return self

    def sd(self) -> Optional[float]:
        """The sample SD (n - 1), 0 for one value, None for none."""
        if self.n == 0:
            return None
        return math.sqrt(self.m2 / (self.n - 1)) if self.n > 1 else 0.0

    def exact(self) -> dict:
        """The figures of a distribution that need no row kept."""
        if self.n == 0:
            return {"n": 0, "mean": None, "sd": None, "min": None, "max": None}
        return {"n": self.n, "mean": self.mean, "sd": self.sd(), "min": self.low, "max": self.high}


class CoMoments:
    """Count, means and co-moments of pairs (x, y): the least-squares slope of y on x."""
    __slots__ = ("n", "mean_x", "mean_y", "cxx", "cxy")

    def __init__(self):
        self.n, self.mean_x, self.mean_y, self.cxx, self.cxy = 0, 0.0, 0.0, 0.0, 0.0

    @classmethod
    def of(cls, x, y) -> "CoMoments":
        x, y = np.asarray(x, dtype=float), np.asarray(y, dtype=float)
        out = cls()
        if x.size:
            out.n, out.mean_x, out.mean_y = int(x.size), float(x.mean()), float(y.mean())
            out.cxx = float(np.sum((x - out.mean_x) ** 2))
            out.cxy = float(np.sum((x - out.mean_x) * (y - out.mean_y)))
        return out

    def merge(self, other: "CoMoments") -> "CoMoments":
        if other.n == 0:
            return self
        if self.n == 0:
            self.n, self.mean_x, self.mean_y, self.cxx, self.cxy = \
                other.n, other.mean_x, other.mean_y, other.cxx, other.cxy
            return self
        n = self.n + other.n
        dx, dy = other.mean_x - self.mean_x, other.mean_y - self.mean_y
        weight = self.n * other.n / n
        self.cxx += other.cxx + dx * dx * weight
        self.cxy += other.cxy + dx * dy * weight
        self.mean_x += dx * other.n / n
        self.mean_y += dy * other.n / n
        self.n = n
        return self

    def slope(self) -> Optional[float]:
        """The slope of y on x, None with fewer than three pairs or a single x."""
        return self.cxy / self.cxx if self.n > 2 and self.cxx > 0 else None


def within(value: float, low: Optional[float], high: Optional[float]) -> bool:
    """Whether a figure lies in its reference range [low, high]; a bound of None is open."""
    return (low is None or value >= low) and (high is None or value <= high)


def merge_maps(into: Dict, other: Dict) -> Dict:
    """Merges a map of statistics (Moments, CoMoments, numbers, or maps of them) into another."""
    for name, value in other.items():
        if name not in into:
            into[name] = value
        elif isinstance(value, dict):
            merge_maps(into[name], value)
        elif isinstance(value, (int, float)):
            into[name] += value
        else:
            into[name].merge(value)
    return into


class InOrder:
    """Merges the parts' states in part order (0, 1, 2...), holding back any part read early."""

    def __init__(self, merge: Callable):
        self.merge, self.merged, self.next, self.waiting = merge, None, 0, {}

    def add(self, part: int, state) -> None:
        self.waiting[part] = state
        while self.next in self.waiting:
            state = self.waiting.pop(self.next)
            self.merged = state if self.merged is None else self.merge(self.merged, state)
            self.next += 1

    def result(self):
        assert not self.waiting, f"parts {sorted(self.waiting)} read without part {self.next}"
        return self.merged
