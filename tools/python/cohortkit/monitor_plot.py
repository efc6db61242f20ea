"""What the monitor shows of one profile, drawn over its true curves (plot_profile.py)."""

MARKERS = ["x", "v", "^", "s", "D", "P", "*"]


def draw_monitor(axes_of: dict, monitor, profile: int) -> None:
    """On each parameter's axes (axes_of: parameter -> axes), the shown values of `profile` as dots
    (ok) and marked points (each artefact kind its marker and label). `monitor` is the loader's
    monitor frame (None: no monitor, nothing drawn)."""
    if monitor is None:
        return
    rows = monitor[monitor.profile == profile]
    kinds = sorted({k for p in axes_of if f"{p}_label" in rows for k in rows[f"{p}_label"].dropna().unique()}
                   - {"ok", "missing"})
    for parameter, axes in axes_of.items():
        if parameter not in rows:
            continue
        shown = rows[rows[parameter].notna()]
        labels = shown[f"{parameter}_label"]
        ok = shown[labels == "ok"]
        axes.plot(ok.Time / 60, ok[parameter], linestyle="none", marker=".", markersize=3, color="black",
                  label="monitor")
        for index, kind in enumerate(kinds):
            marked = shown[labels == kind]
            if len(marked):
                axes.plot(marked.Time / 60, marked[parameter], linestyle="none", marker=MARKERS[index % len(MARKERS)],
                          markersize=5, color="red", label=kind)
        axes.legend(fontsize=6, loc="lower right")
