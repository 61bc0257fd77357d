#!/usr/bin/env bash
# Randomised pluginval runs, each under gdb, K at a time.
#   run-pluginval.sh <plugin.vst3> [N runs, default 10] [K parallel, default 4]
# Environment:
#   PLUGINVAL   pluginval binary            (default: pluginval on PATH; build it from its public source against Debian's JUCE)
#   TIMEOUT     seconds per run before it counts as hung (default: 120)
#   STRICTNESS  strictness level            (default: 10)
#   REPEAT      --repeat per run            (default: 1)
#   SEEDS       space-separated seeds to replay instead of random ones (N is then ignored)
#   OUT         results folder              (default: $TMPDIR/vornel-pluginval/<timestamp>)
#   EXTRA_ARGS  more pluginval arguments, e.g. "--sample-rates 44100 --block-sizes 64"
#   FIXED=1     runs the tests in pluginval's own order (no --randomise); the seed still varies
#               the values they use
#   PRELOAD     a library pluginval runs with (LD_PRELOAD), e.g. clang's ASan runtime for a
#               plug-in built with the sanitizers
# Each run: pluginval --strictness-level 10 --validate-in-process --skip-gui-tests --randomise
# --random-seed <seed>, run inside `gdb -batch`; on a crash gdb prints every thread's backtrace,
# on a hang the watchdog sends SIGINT to pluginval, so gdb stops it and prints every thread too.
# Logs of runs that did not pass stay in $OUT/failures/; a summary is printed and kept in
# $OUT/summary.txt. Exit status: 0 when every run passed, 1 otherwise.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PLUGINVAL=${PLUGINVAL:-pluginval}
TIMEOUT=${TIMEOUT:-120}
STRICTNESS=${STRICTNESS:-10}
REPEAT=${REPEAT:-1}
EXTRA_ARGS=${EXTRA_ARGS:-}
ORDER=$([ "${FIXED:-0}" = 1 ] && echo "" || echo "--randomise")

one_run() { # plugin seed outdir
    local plugin=$1 seed=$2 out=$3
    local log="$out/runs/seed-$seed.log" status="$out/runs/seed-$seed.status"
    local gdbpid child t=0 hung=0
    : >"$log"

    # pluginval's own timeout is set past the watchdog's, which dumps the stacks of a hang.
    gdb -nx -batch -return-child-result \
        -ex 'set pagination off' -ex 'set print thread-events off' \
        -ex 'handle SIGPIPE nostop noprint pass' \
        -ex 'handle SIG32 nostop noprint pass' -ex 'handle SIG33 nostop noprint pass' \
        -ex "set environment LD_PRELOAD=${PRELOAD:-}" -ex run \
        -ex 'echo \n=== STOPPED: all threads ===\n' -ex 'info threads' \
        -ex 'thread apply all bt 40' \
        --args "$PLUGINVAL" --strictness-level "$STRICTNESS" --validate-in-process \
        --skip-gui-tests $ORDER --random-seed "$seed" --repeat "$REPEAT" \
        --timeout-ms $(((TIMEOUT + 30) * 1000)) $EXTRA_ARGS --validate "$plugin" >>"$log" 2>&1 </dev/null &
    gdbpid=$!

    while kill -0 "$gdbpid" 2>/dev/null; do
        if ((t >= TIMEOUT)) && ((hung == 0)); then
            hung=1
            echo "=== WATCHDOG: no end after ${TIMEOUT}s, interrupting for stacks ===" >>"$log"
            child=$(pgrep -P "$gdbpid" -x pluginval | head -1)
            [[ -n $child ]] && kill -INT "$child" 2>/dev/null
        fi
        if ((hung == 1)) && ((t >= TIMEOUT + 60)); then
            echo "=== WATCHDOG: gdb did not finish, killed ===" >>"$log"
            child=$(pgrep -P "$gdbpid" | head -1)
            kill -KILL "$gdbpid" 2>/dev/null
            [[ -n $child ]] && kill -KILL "$child" 2>/dev/null
            break
        fi
        sleep 1
        t=$((t + 1))
    done
    wait "$gdbpid" 2>/dev/null
    local rc=$?

    local result
    if ((hung)); then
        result=HUNG
    elif grep -qE 'received signal SIG(SEGV|ABRT|BUS|FPE|ILL|SYS|TRAP)' "$log"; then
        result=CRASHED
    elif ((rc == 0)) && ! grep -q '\*\*\* FAILED' "$log"; then
        result=PASSED
    else
        result=FAILED
    fi
    echo "$result $seed rc=$rc ${t}s" >"$status"
    echo "$result seed=$seed rc=$rc ${t}s"
    if [[ $result != PASSED ]]; then
        cp "$log" "$out/failures/"
    fi
}

if [[ ${1:-} == --one-run ]]; then
    shift
    one_run "$@"
    exit 0
fi

if [[ $# -lt 1 || ! -e $1 ]]; then
    echo "usage: $0 <plugin.vst3> [N runs] [K parallel]" >&2
    exit 2
fi
plugin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
N=${2:-10}
K=${3:-4}
OUT=${OUT:-${TMPDIR:-/tmp}/vornel-pluginval/$(date -u +%Y%m%d-%H%M%S)}
mkdir -p "$OUT/runs" "$OUT/failures"
[[ -x $PLUGINVAL ]] || { echo "no pluginval at $PLUGINVAL" >&2; exit 2; }
command -v gdb >/dev/null || { echo "gdb is missing (apt-get install gdb)" >&2; exit 2; }

if [[ -n ${SEEDS:-} ]]; then
    seeds=$SEEDS
else
    seeds=$(for ((i = 0; i < N; i++)); do od -An -N4 -tu4 /dev/urandom | awk '{print $1 % 2147483647}'; done)
fi
echo "plugin:  $plugin"
echo "runs:    $(echo $seeds | wc -w), $K at a time, timeout ${TIMEOUT}s, strictness $STRICTNESS"
echo "results: $OUT"

# Stop our own runs (and only those) on Ctrl-C.
trap 'pkill -P $$ 2>/dev/null; exit 130' INT TERM
printf '%s\n' $seeds | xargs -P "$K" -I{} "$0" --one-run "$plugin" {} "$OUT"

{
    echo "plugin: $plugin"
    echo "date:   $(date -u)"
    for r in PASSED FAILED CRASHED HUNG; do
        list=$(grep -h "^$r " "$OUT"/runs/*.status 2>/dev/null | awk '{print $2}' | tr '\n' ' ')
        printf '%-8s %3d  %s\n' "$r" "$(echo $list | wc -w)" "$list"
    done
    echo "failure logs: $OUT/failures/"
    echo "replay: SEEDS=\"<seed>\" $0 $plugin"
} | tee "$OUT/summary.txt"

# Keep only the logs of runs that did not pass.
for s in "$OUT"/runs/*.status; do
    grep -q '^PASSED ' "$s" && rm -f "${s%.status}.log"
done
! grep -qv '^PASSED ' "$OUT"/runs/*.status
