"""Renders a local HTML page in headless chromium (Debian's `chromium`): its DOM after loading, or a
screenshot. Used by the report's test and to make docs/report.png:

    python3 -m cohortkit.browser screenshot PAGE.html OUT.png [WIDTH HEIGHT]

Every run has a fresh profile folder of its own, no network service, no sandbox (runs as root), and
a time bound.
"""

import os
import shutil
import subprocess
import sys
import tempfile

FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--hide-scrollbars"]
TIMEOUT = 90  # s


def chromium() -> str:
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    raise FileNotFoundError("chromium is not installed (Debian: chromium; scripts/install-deps.sh installs it)")


def run(page: str, extra: list, work: str) -> subprocess.CompletedProcess:
    profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=work)
    command = [chromium(), *FLAGS, f"--user-data-dir={profile}", *extra, "file://" + os.path.abspath(page)]
    done = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT, cwd=work)
    if done.returncode != 0:
        raise RuntimeError(f"chromium ended with status {done.returncode}: {done.stderr[-2000:]}")
    return done


def dump_dom(page: str, work: str) -> str:
    """The page's DOM once loaded (scripts run; a few virtual seconds for late events)."""
    return run(page, ["--virtual-time-budget=5000", "--dump-dom"], work).stdout


def screenshot(page: str, out: str, work: str, width: int = 1200, height: int = 2600) -> None:
    run(page, [f"--window-size={width},{height}", f"--screenshot={os.path.abspath(out)}"], work)
    if not os.path.isfile(out):
        raise RuntimeError(f"chromium wrote no screenshot {out}")


def main(argv: list) -> int:
    if len(argv) not in (4, 6) or argv[1] != "screenshot":
        print(f"usage: {argv[0]} screenshot PAGE.html OUT.png [WIDTH HEIGHT]", file=sys.stderr)
        return 1
    size = [int(v) for v in argv[4:6]]
    with tempfile.TemporaryDirectory(prefix="browser-") as work:
        try:
            screenshot(argv[2], argv[3], work, *size)
        except (OSError, RuntimeError, subprocess.TimeoutExpired) as error:
            print(f"ERROR: {error}", file=sys.stderr)
            return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
