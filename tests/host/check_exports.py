#!/usr/bin/env python3
"""Checks that a built plug-in binary exports exactly its entry points, so that two JUCE
plug-ins loaded into one host cannot bind to each other's symbols.

Usage: check_exports.py <shared library> <expected symbol>...
"""

import subprocess
import sys


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    library, expected = argv[1], set(argv[2:])
    result = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        print("FAIL: nm could not read %s: %s" % (library, result.stderr.strip()))
        return 1
    exported = {line.split()[-1] for line in result.stdout.splitlines() if line.strip()}
    missing, extra = sorted(expected - exported), sorted(exported - expected)
    for name in missing:
        print("FAIL: %s does not export %s" % (library, name))
    for name in extra:
        print("FAIL: %s exports %s" % (library, name))
    if missing or extra:
        return 1
    print("%s exports %s: OK" % (library, ", ".join(sorted(exported))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
