#!/usr/bin/env bash
# Runs one command inside a private Xvfb display with openbox, as JUCE 7's windows need a
# window manager to avoid X errors.
set -u
exec xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  # xprop exits 0 even when the property is missing: wait for the window id itself, then for the
  # list of supported atoms. JUCE looks some window-manager atoms up only if they exist already;
  # a window made before openbox has them ends the process with an X error (BadAtom).
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
  for _ in $(seq 100); do xprop -root _NET_SUPPORTED 2>/dev/null | grep -q "_NET_WM_WINDOW_TYPE" && break; sleep 0.1; done
  "$@"
  rc=$?
  kill $wm 2>/dev/null
  exit $rc' bash "$@"
