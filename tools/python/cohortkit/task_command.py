"""`cohort task NAME DIR --out TASK [options]` (what the C++ command runs; task_build.py does the work).

Exit statuses: 0 done; 3 an option refused (cohort ends with 1); 2 a failure (a data set that cannot
be read, a folder that cannot be written). Each refusal and failure is one ERROR line.
"""

import argparse
import sys

from . import task_build
from . import task_options

BAD_OPTIONS = 3


class Parser(argparse.ArgumentParser):
    def error(self, message):
        print(f"ERROR: cohort task: {message}", file=sys.stderr)
        sys.exit(BAD_OPTIONS)


def main(argv: list) -> int:
    parser = Parser(prog="cohort task", description="windows, labels and splits by surgery for learning")
    parser.add_argument("name", metavar="NAME")
    parser.add_argument("folder", metavar="DIR")
    parser.add_argument("--out", required=True, metavar="TASK")
    for option in task_options.DEFAULTS:
        parser.add_argument("--" + option.replace("_", "-"), dest=option)
    arguments = vars(parser.parse_args(argv[1:]))
    name, folder, out = arguments.pop("name"), arguments.pop("folder"), arguments.pop("out")
    try:
        description = task_build.task(folder, out, name, **arguments)
    except task_options.OptionError as error:
        print(f"ERROR: {error}", file=sys.stderr)
        return BAD_OPTIONS
    except (OSError, ValueError, KeyError) as error:
        print(f"ERROR: cohort task {folder}: {error}", file=sys.stderr)
        return 2
    splits = description["splits"]
    print(f"{out}: " + ", ".join(f"{split} {splits[split]['windows']} windows of {splits[split]['surgeries']} surgeries"
                                 for split in task_build.SPLITS))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
