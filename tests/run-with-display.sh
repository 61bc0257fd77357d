#!/usr/bin/env bash
# Runs one command on a private Xvfb display managed by openbox, as JUCE 7's windows need a
# window manager. The command starts only once openbox really manages the display; when it does
# not within VORNEL_DISPLAY_WAIT seconds (60), this stops with a message and exit status 1 instead
# of running the command on a display that would end it with an X error.
#
# Why each wait: JUCE reads some window-manager atoms once, when it opens the display, and only
# if they exist then (WM_PROTOCOLS, WM_STATE, _NET_WM_WINDOW_TYPE, _NET_WM_STATE...); it looks
# others up again at each window (_KDE_NET_WM_WINDOW_TYPE_OVERRIDE, _MOTIF_WM_HINTS...). A window
# made while openbox is half-way through its start sees _KDE_NET_WM_WINDOW_TYPE_OVERRIDE but not
# _NET_WM_WINDOW_TYPE and sets a property named None: BadAtom, and the process ends.
set -u
limit=${VORNEL_DISPLAY_WAIT:-60}
deadline=$((SECONDS + limit))

work=$(mktemp -d "${TMPDIR:-/tmp}/vornel-display.XXXXXX") || exit 1
# Folders of this run for everything started here: openbox keeps a cache (~/.cache/openbox), a
# gsettings query leaves dconf's (~/.cache/dconf without a runtime folder), and nothing of a test
# run belongs in the user's HOME or XDG folders. A runtime folder must be the user's alone.
for folder in home config cache data state runtime; do mkdir "$work/$folder" || exit 1; done
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data \
    XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime
xvfb="" wm="" probe=""
cleanup() {
    for pid in $probe $wm $xvfb; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "run-with-display.sh: $1; the command was not run" >&2
    [ -s "$work/xvfb.log" ] && sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2
    [ -s "$work/openbox.log" ] && sed 's/^/  openbox: /' "$work/openbox.log" >&2
    exit 1
}

wait_until() { # what failed, then the check to repeat until it holds
    local what=$1; shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$what within $limit s"
        sleep 0.1
    done
}

# A display number of our own: Xvfb's lock file (/tmp/.X<n>-lock) makes a second server on the
# same number fail at once, so each try either owns its number or ends and the next number is
# tried. Our own runs start one at a time (a per-user lock held until the server is ready), so
# parallel editor tests do not keep colliding. -displayfd tells when the server accepts clients.
start_xvfb() { # display number; 0 when the server is ready, 1 when it ended
    : >"$work/display"
    # The server must not inherit the start-up lock, or it would hold it for its whole life.
    # -noreset: by default the server resets when its last client leaves, and a client that
    # connects during the reset (openbox after the check below) is refused.
    Xvfb ":$1" -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" {start_lock}>&- &
    xvfb=$!
    until grep -qs '^[0-9]' "$work/display"; do
        kill -0 "$xvfb" 2>/dev/null || { wait "$xvfb" 2>/dev/null; xvfb=""; return 1; }
        [ "$SECONDS" -lt "$deadline" ] || fail "Xvfb did not start within $limit s"
        sleep 0.05
    done
}

command -v Xvfb >/dev/null || fail "Xvfb is not installed (scripts/install-deps.sh --tests)"
exec {start_lock}>>"${TMPDIR:-/tmp}/vornel-display-start-$(id -u).lock"
flock -w "$limit" "$start_lock" || fail "another editor test run held the display start-up lock for $limit s"
number=20
while :; do
    [ "$number" -lt 1000 ] || fail "no free X display number between 20 and 999"
    if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then
        start_xvfb "$number" && break
        # Only another server on the number is a reason to try the next one.
        grep -qE 'already (active|running)' "$work/xvfb.log" || fail "Xvfb :$number ended"
    fi
    number=$((number + 1))
done
exec {start_lock}>&-
export DISPLAY=":$number"

# A client must get in before the window manager is started.
server_accepts_clients() { xprop -root _XROOTPMAP_ID >/dev/null 2>&1; }
wait_until "Xvfb on $DISPLAY did not accept a client" server_accepts_clients

openbox >"$work/openbox.log" 2>&1 &
wm=$!

# The window named by _NET_SUPPORTING_WM_CHECK must exist and name itself: a stale id from a
# window manager that has gone fails here.
wm_check_window_live() {
    kill -0 "$wm" 2>/dev/null || fail "openbox ended before it managed the display"
    local id
    id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\)$/\1/p')
    [ -n "$id" ] && xprop -id "$id" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id # $id\$"
}

# Every window-manager atom JUCE reads when it opens the display must exist by then.
juce_atoms_exist() {
    local atom
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
                _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN _MOTIF_WM_HINTS \
                _KDE_NET_WM_WINDOW_TYPE_OVERRIDE; do
        xlsatoms -name "$atom" 2>/dev/null | grep -q "[[:space:]]$atom\$" || return 1
    done
}

# The hints JUCE sets on its windows and reads back (frame extents, work area) are announced.
supported_atoms_listed() {
    local supported atom
    supported=$(xprop -root _NET_SUPPORTED 2>/dev/null | tr -s ', =' '\n\n\n') || return 1
    for atom in _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN \
                _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE _NET_WM_STATE_FULLSCREEN \
                _NET_WM_ALLOWED_ACTIONS _NET_WM_PING _NET_WM_PID _NET_WM_USER_TIME \
                _NET_ACTIVE_WINDOW _NET_FRAME_EXTENTS _NET_WORKAREA; do
        grep -qx "$atom" <<<"$supported" || return 1
    done
    xprop -root _NET_WORKAREA 2>/dev/null | grep -q ' = [0-9]'
}

# Last, proof that openbox's event loop runs: a window mapped now is managed (given WM_STATE).
probe_managed() { xprop -name vornel-display-probe WM_STATE 2>/dev/null | grep -q 'window state: Normal'; }
probe_gone() { ! xwininfo -name vornel-display-probe >/dev/null 2>&1; }

wait_until "openbox did not set _NET_SUPPORTING_WM_CHECK to a live window" wm_check_window_live
wait_until "openbox did not create the window-manager atoms JUCE reads" juce_atoms_exist
wait_until "openbox did not announce the hints JUCE uses in _NET_SUPPORTED and _NET_WORKAREA" supported_atoms_listed
xev -name vornel-display-probe -geometry 16x16+0+0 >/dev/null 2>&1 &
probe=$!
wait_until "openbox did not manage a test window" probe_managed
kill "$probe" 2>/dev/null; wait "$probe" 2>/dev/null; probe=""
wait_until "the test window did not close" probe_gone

"$@"
exit $?
