# Shared shell part of the Ardour rig; sourced by the other scripts.
# Settings (environment):
#   VST3_PATH   the Vornel.vst3 bundle to test (default: ~/.vst3/Vornel.vst3 of the real user)
#   RIG_HOME    private HOME for Ardour (config, plug-in cache, the VST3 copy);
#               default $TMPDIR/vornel-ardour-rig/home (TMPDIR: /tmp). The user's own Ardour config is never touched.
#   SESSIONS    where sessions go (default $TMPDIR/vornel-ardour-rig/sessions)
#   TIMEOUT     seconds before one ardour7-lua process counts as hung (default 90)
#   NO_GDB=1    run ardour7-lua without gdb (faster; a crash then shows only as signal/exit code)
set -uo pipefail

RIG_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REAL_HOME=${REAL_HOME:-$HOME}
RIG_HOME=${RIG_HOME:-${TMPDIR:-/tmp}/vornel-ardour-rig/home}
SESSIONS=${SESSIONS:-${TMPDIR:-/tmp}/vornel-ardour-rig/sessions}
TIMEOUT=${TIMEOUT:-90}
VST3_PATH=${VST3_PATH:-$REAL_HOME/.vst3/Vornel.vst3}

# Same environment as /usr/bin/ardour7-lua, which we bypass to run luasession under gdb.
export LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export ARDOUR_DATA_PATH=/usr/share/ardour7
export ARDOUR_CONFIG_PATH=/etc/ardour7
export ARDOUR_DLL_PATH=/usr/lib/ardour7
export VAMP_PATH=/usr/lib/ardour7/vamp
LUASESSION=/usr/lib/ardour7/luasession

# Copies the plug-in, the tone generator and the export format into RIG_HOME and indexes the
# VST3 (ardour7-lua only reads the plug-in cache; it never scans).
rig_setup() {
    [[ -x $LUASESSION ]] || { echo "Ardour 7 is not installed (apt-get install ardour)" >&2; return 2; }
    [[ -d $VST3_PATH ]] || { echo "no VST3 bundle at $VST3_PATH (set VST3_PATH)" >&2; return 2; }
    mkdir -p "$RIG_HOME/.vst3" "$RIG_HOME/.config/ardour7/scripts" "$RIG_HOME/.config/ardour7/export" "$SESSIONS"
    rm -rf "$RIG_HOME/.vst3/Vornel.vst3" "$RIG_HOME/.cache/ardour7/vst"
    cp -r "$VST3_PATH" "$RIG_HOME/.vst3/Vornel.vst3"
    # Ardour trusts its plug-in cache only when the module is strictly older than the cache file.
    find "$RIG_HOME/.vst3/Vornel.vst3" -exec touch -h -d "-1 minute" {} +
    cp "$RIG_DIR/lua/rig_tone.lua" "$RIG_HOME/.config/ardour7/scripts/"
    touch "$RIG_HOME/.config/ardour7/.a7"   # the GUI then skips its first-run wizard
    # The rig's export format: Ardour's own 32-bit float WAV, no dither, no normalising, under the
    # rig's id, without the broadcast chunk (whose time stamp would tell two takes apart).
    cp "$RIG_DIR/export/rig-wav-f32.preset" "$RIG_HOME/.config/ardour7/export/"
    sed -e 's/name="BWAV 32float Export" id="[^"]*"/name="Rig WAV float, no dither" id="6b0e7c4e-2f5a-4c1e-9d7b-5a1f0c3e8a01"/' \
        -e 's/<SampleRate rate="[^"]*"/<SampleRate rate="SR_Session"/' \
        -e 's/name="broadcast-info" value="true"/name="broadcast-info" value="false"/' \
        "/usr/share/ardour7/export/BWAV 32float Export.format" >"$RIG_HOME/.config/ardour7/export/rig-wav-f32.format" \
        || { echo "Ardour's BWAV 32float export format is missing" >&2; return 1; }
    # Ardour 7.3 may count the master bus's output latency at session load before its connection
    # to the Dummy backend's ports, whose resampler adds 16 frames: an export right after the load
    # then starts 16 frames early. Without the resampler both counts agree.
    cat >"$RIG_HOME/.config/ardour7/config" <<'CONFIG'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="port-resampler-quality" value="0"/>
  </Config>
</Ardour>
CONFIG
    (cd "$RIG_HOME" && HOME=$RIG_HOME timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f -q \
        "$RIG_HOME/.vst3/Vornel.vst3") || { echo "VST3 scan failed" >&2; return 1; }
    ls "$RIG_HOME"/.cache/ardour7/vst/*.v3i >/dev/null 2>&1 || { echo "no VST3 cache written" >&2; return 1; }
    echo "rig: VST3 $VST3_PATH -> $RIG_HOME/.vst3 (md5 $(md5sum "$RIG_HOME"/.vst3/Vornel.vst3/Contents/x86_64-linux/*.so | cut -c1-12))"
}

# rig_lua <log> <lua script> [NAME=value ...]: runs one ardour7-lua process with the settings as
# the Lua table RIG, under gdb (all threads' stacks on a crash) and a watchdog (on a hang: SIGINT
# so gdb prints all stacks, then kill). Prints and returns the verdict:
#   OK (exit 0), FAIL (script reported a failure / nonzero exit), CRASH (signal), HANG (timeout).
rig_lua() {
    local log=$1 script; script=$(readlink -f "$2"); shift 2
    local prelude
    prelude=$(mktemp /tmp/rig-lua.XXXXXX.lua)
    {
        echo "RIG = {}"
        local kv
        for kv in "$@"; do
            echo "RIG[\"${kv%%=*}\"] = [==[${kv#*=}]==]"
        done
        echo "dofile ([==[$RIG_DIR/lua/lib.lua]==])"
        echo "dofile ([==[$script]==])"
    } >"$prelude"

    : >"$log"
    local pid t=0 hung=0 child
    if [[ ${NO_GDB:-0} == 1 ]]; then
        (cd "$RIG_HOME" && HOME=$RIG_HOME exec "$LUASESSION" "$prelude") >>"$log" 2>&1 </dev/null &
    else
        (cd "$RIG_HOME" && HOME=$RIG_HOME exec gdb -nx -batch -return-child-result \
            -ex 'set pagination off' -ex 'set print thread-events off' \
            -ex 'handle SIGPIPE nostop noprint pass' \
            -ex 'handle SIG32 nostop noprint pass' -ex 'handle SIG33 nostop noprint pass' \
            -ex 'handle SIGUSR1 nostop noprint pass' -ex 'handle SIGUSR2 nostop noprint pass' \
            -ex run \
            -ex 'echo \n=== STOPPED: all threads ===\n' -ex 'info threads' \
            -ex 'thread apply all bt 30' \
            --args "$LUASESSION" "$prelude") >>"$log" 2>&1 </dev/null &
    fi
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        if ((t >= TIMEOUT * 10)) && ((hung == 0)); then
            hung=1
            echo "=== WATCHDOG: still running after ${TIMEOUT}s ===" >>"$log"
            if [[ ${NO_GDB:-0} == 1 ]]; then
                kill -KILL "$pid" 2>/dev/null
            else
                child=$(pgrep -P "$pid" -x luasession | head -1)
                [[ -n $child ]] && kill -INT "$child" 2>/dev/null
            fi
        fi
        if ((hung == 1)) && ((t >= TIMEOUT * 10 + 600)); then
            echo "=== WATCHDOG: gdb did not finish, killed ===" >>"$log"
            child=$(pgrep -P "$pid" | head -1)
            kill -KILL "$pid" 2>/dev/null
            [[ -n $child ]] && kill -KILL "$child" 2>/dev/null
            break
        fi
        sleep 0.1
        t=$((t + 1))
    done
    wait "$pid" 2>/dev/null
    local rc=$?
    rm -f "$prelude"

    local verdict
    if ((hung)); then
        verdict=HANG
    elif grep -qE 'received signal SIG(SEGV|ABRT|BUS|FPE|ILL|SYS|TRAP)' "$log" || ((rc >= 128)); then
        verdict=CRASH
    elif ((rc == 0)) && ! grep -q '^RIG FAIL' "$log"; then
        verdict=OK
    else
        verdict=FAIL
    fi
    echo "$verdict rc=$rc $((t / 10))s"
    [[ $verdict == OK ]]
}

# Prints the crashing thread and its top frames from a gdb log.
rig_crash_summary() {
    local log=$1
    local line n
    line=$(grep -m1 -E 'received signal SIG' "$log") || return 0
    echo "  $line"
    n=$(echo "$line" | sed -n 's/^Thread \([0-9]*\) .*/\1/p')
    awk -v n="$n" '$1 == "Thread" && $2 == n && /\(Thread/ {p=1; next}
        p && /^#[0-9]/ {if (++k <= 10) print "    " $0; if (/juce::MessageThread::run/) m=1}
        p && /^$/ {exit} END {if (m) print "    (that thread is juce::MessageThread::run: the plug-in'"'"'s own JUCE message thread)"}' "$log" | cut -c1-220
}
