#!/usr/bin/env python3
"""Runs clang-tidy (the checks of the root's .clang-tidy) over the product's own sources, as the
build compiles them: usage: check-tidy.py <build folder> [jobs]. Jobs: files checked at a time,
by default $JOBS as the test command has it, or every core.

The files of a layer are checked together, in batches (<build folder>/tidy-batches/).
A file whose checks held is remembered in <build folder>/tidy-passed/, by the text of everything
of ours it includes, the checks and the command: a later run checks only what changed.

The build's commands are gcc's: the precompiled header gcc made, and gcc's own options, mean
nothing to clang, so each command is given to clang-tidy without them. Exit status 1 when a check
finds something (every finding is an error) or a file does not parse, 2 when clang-tidy is missing.
"""
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAYERS = ("common", "dsp", "presets", "updates", "ui", "plugin", "standalone")


def own_source(path):
    relative = os.path.relpath(path, ROOT)
    return relative.split(os.sep)[0] in LAYERS and relative.endswith(".cpp")


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def fingerprint(path, arguments, checks):
    """The text of the file and of every header of ours it reaches, the checks and the command."""
    digest = hashlib.sha256(checks + "\0".join(arguments).encode())
    seen, pending = set(), [path]
    while pending:
        current = pending.pop()
        if current in seen:
            continue
        seen.add(current)
        with open(current, "rb") as f:
            text = f.read()
        digest.update(current.encode() + b"\0" + text)
        for name in INCLUDE.findall(text.decode("utf-8", "replace")):
            for base in (os.path.dirname(current), ROOT):
                candidate = os.path.normpath(os.path.join(base, name))
                if os.path.isfile(candidate):
                    pending.append(candidate)
                    break
    return digest.hexdigest()


def clang_arguments(entry):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    # Past the launcher (compile-slot.sh, env, ccache): from the compiler on.
    start = next(i for i, w in enumerate(words) if os.path.basename(w) in ("c++", "g++", "clang++")
                 or os.path.basename(w).startswith(("g++-", "clang++-")))
    kept, skip = [], False
    for word in words[start + 1:]:
        if skip:
            skip = False
            continue
        if word == "-include" or word in ("-o", "-MF", "-MT"):
            skip = True
            continue
        # Compiler warnings are the build's business; clang would not know some of gcc's.
        if word.startswith("-W") or word in ("-MD", "-c") or word == entry["file"]:
            continue
        kept.append(word)
    return kept


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    jobs = int(sys.argv[2] if len(sys.argv) > 2 else os.environ.get("JOBS") or os.cpu_count())
    tidy = shutil.which("clang-tidy-14") or shutil.which("clang-tidy")
    if tidy is None:
        print("clang-tidy not found (scripts/install-deps.sh --tests installs it)")
        return 2
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if own_source(e["file"])]
    if not entries:
        print("no product sources in", build)
        return 2

    # The product's headers, as the layers' include roots in the build folder reach them.
    headers = "^({}|{})/({})/".format(re.escape(ROOT), re.escape(os.path.join(os.path.abspath(build), "layers")) + "/[a-z]+",
                                     "|".join(LAYERS))

    passed = os.path.join(build, "tidy-passed")
    os.makedirs(passed, exist_ok=True)
    version = subprocess.run([tidy, "--version"], capture_output=True).stdout
    with open(os.path.join(ROOT, ".clang-tidy"), "rb") as f:
        checks = version + f.read()

    # The files of one layer share one command. Checked together in one batch, JUCE's headers are
    # parsed, and walked by every check, once per batch instead of once per file (a tenth of the
    # time). Two files may define one file-local name, which a batch cannot compile: a batch that
    # does not compile is split in halves until each part compiles or is one file.
    batches = {}
    for entry in sorted(entries, key=lambda e: e["file"]):
        arguments = clang_arguments(entry)
        mark = os.path.join(passed, fingerprint(entry["file"], arguments, checks))
        if not os.path.exists(mark):
            batches.setdefault((entry["directory"], tuple(arguments)), []).append((entry, mark))
    together = os.path.join(os.path.abspath(build), "tidy-batches")
    os.makedirs(together, exist_ok=True)
    config = "--config-file=" + os.path.join(ROOT, ".clang-tidy")

    def check(directory, arguments, batch):
        files = [entry["file"] for entry, _ in batch]
        source = files[0]
        if len(files) > 1:
            source = os.path.join(together, hashlib.sha256("\0".join(files).encode()).hexdigest()[:16] + ".cpp")
            with open(source, "w") as f:
                f.writelines('#include "{}"\n'.format(path) for path in files)
        command = [tidy, "--quiet", config, "--header-filter=" + headers, source, "--"] + list(arguments)
        done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        output = done.stdout + done.stderr
        if done.returncode == 0:
            for _, mark in batch:
                open(mark, "w").close()
            return []
        if len(batch) > 1 and "[clang-diagnostic-error]" in output:
            half = len(batch) // 2
            return check(directory, arguments, batch[:half]) + check(directory, arguments, batch[half:])
        return [(files, output)]

    failed = []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = [pool.submit(check, directory, arguments, batch) for (directory, arguments), batch in batches.items()]
        for run in runs:
            for files, output in run.result():
                failed.extend(files)
                print(output.strip())
    if failed:
        print("clang-tidy found something in these files or a file checked with them:")
        print("\n".join(failed))
        return 1
    print("clang-tidy: the checks hold in", len(entries), "files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
