# Shared by the DCC check scripts (Blender headless and the python3 stand-in checks).

import json
import sys


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def read_job():
    """The JSON file named first after "--" on Blender's command line."""
    args = sys.argv[sys.argv.index("--") + 1:]
    with open(args[0], encoding="utf-8") as f:
        return json.load(f)
