#!/usr/bin/env bash
# Runs a libFuzzer target from the checked-in seeds alone: run-fuzzer.sh <fuzzer> <scratch corpus>
# <seeds folder or ""> [libFuzzer options]. The scratch corpus, where libFuzzer keeps what it
# finds, is emptied first, so one run's finds never seed the next.
set -euo pipefail
fuzzer=$1 scratch=$2 seeds=$3
shift 3
rm -rf "$scratch"
mkdir -p "$scratch"
corpora=("$scratch")
if [ -n "$seeds" ]; then corpora+=("$seeds"); fi
exec "$fuzzer" "$@" "${corpora[@]}"
