#!/usr/bin/env bash
# Automation-mode x transport matrix; every step is its own ardour7-lua process (under gdb).
#   ./matrix.sh [K parallel cases, default 3]
# Environment: MODES (default "Off Play Write Touch Latch"), TRANSPORTS ("rolling stopped"),
#   STEPS ("presets deess quality save"; save is always followed by reload), BASE (session made by
#   create-session.sh, default vornel-rig), TIMEOUT (s per process, default 90), NO_TOUCH=1 (set
#   values without a touch gesture), plus rig.sh's settings.
# Prints one line per step: OK / FAIL / CRASH (with the crashing thread's top frames) / HANG;
# keeps every log and the case sessions under $SESSIONS/matrix-<time>/.
source "$(dirname "$0")/rig.sh"

one_case() { # mode transport outdir
    local mode=$1 tr=$2 out=$3 step verdict log
    local case=$mode-$tr dir="$out/$mode-$tr"
    rm -rf "$dir"
    cp -r "$SESSIONS/$BASE" "$dir"
    local steps="$STEPS"
    [[ " $steps " == *" save "* ]] && steps="${steps/save/save reload}"
    for step in $steps; do
        log="$out/logs/$case-$step.log"
        verdict=$(rig_lua "$log" "$RIG_DIR/lua/case.lua" session_dir="$dir" session_name="$BASE" \
            mode="$mode" transport="$tr" step="$step" snapshot="$out/$case.snapshot" \
            no_touch="${NO_TOUCH:-0}")
        {
            printf '%-6s %-8s %-8s %s\n' "$mode" "$tr" "$step" "$verdict"
            case $step in
            deess) grep -E '^RIG (both on|De-Ess In off sent|  \+3.0s|after stop)' "$log" | sed 's/^RIG /    /' ;;
            quality) grep -E '^RIG .* -> ' "$log" | sed 's/^RIG /    /' ;;
            presets) grep -E "^RIG (presets loaded|preset +(0|3|25) |preset .*load=false)" "$log" | sed "s/^RIG /    /" | cut -c1-150 ;;
            reload) grep -E '^RIG (DIFF|reload compared)' "$log" | sed 's/^RIG /    /' ;;
            esac
            grep -E '^RIG (FAIL|WARN)' "$log" | sed 's/^RIG /    /'
            [[ $verdict == CRASH* ]] && rig_crash_summary "$log"
            [[ $verdict == HANG* ]] && echo "    stacks in $log"
        } >"$out/results/$case-$step.txt"
        cat "$out/results/$case-$step.txt"
        # a save that died leaves nothing worth reloading
        [[ $step == save && $verdict != OK* ]] && break
    done
    return 0
}

if [[ ${1:-} == --one-case ]]; then
    shift
    one_case "$@"
    exit 0
fi

K=${1:-3}
export BASE=${BASE:-vornel-rig}
export STEPS=${STEPS:-presets deess quality save}
MODES=${MODES:-Off Play Write Touch Latch}
TRANSPORTS=${TRANSPORTS:-rolling stopped}
[[ -f $SESSIONS/$BASE/$BASE.ardour ]] || { echo "no session $SESSIONS/$BASE: run ./create-session.sh first" >&2; exit 2; }
out=$SESSIONS/matrix-$(date -u +%Y%m%d-%H%M%S)
mkdir -p "$out/logs" "$out/results"
echo "matrix: modes [$MODES] x transport [$TRANSPORTS], steps [$STEPS], $K at a time -> $out"

for m in $MODES; do for t in $TRANSPORTS; do echo "$m $t $out"; done; done |
    xargs -P "$K" -n 3 "$0" --one-case

echo
echo "=== summary ($out/summary.txt) ==="
{
    for m in $MODES; do for t in $TRANSPORTS; do
        line=$(printf '%-6s %-8s' "$m" "$t")
        for step in $STEPS; do
            [[ $step == save ]] && step_list="save reload" || step_list=$step
            for s in $step_list; do
                f="$out/results/$m-$t-$s.txt"
                v=$( [[ -f $f ]] && head -1 "$f" | awk '{print $4}' || echo "-")
                line+=$(printf ' %s=%s' "$s" "$v")
            done
        done
        echo "$line"
    done; done
    crashes=$(grep -l 'CRASH' "$out"/results/*.txt 2>/dev/null | wc -l)
    echo "crashed steps: $crashes; hung: $(grep -l ' HANG ' "$out"/results/*.txt 2>/dev/null | wc -l)"
    grep -h -A1 'received signal' "$out"/results/*.txt 2>/dev/null | grep -E 'received|#' | sort | uniq -c | sort -rn | head -6
} | tee "$out/summary.txt"
