#!/usr/bin/env bash
# The built Standalone started with no display (DISPLAY unset, and DISPLAY naming a server that
# is not there) says that it needs one on stderr and exits with status 1, not with a crash.
set -u
app=$1
home=$(mktemp -d "${TMPDIR:-/tmp}/vornel-nodisplay.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
failed=0
check() { # what, then the environment changes
  local what=$1; shift
  local err status
  err=$(env "$@" HOME="$home" timeout 60 "$app" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 1 ]; then
    echo "FAIL $what: exit status $status, expected 1"; failed=1
  elif ! grep -q "needs a graphical display" <<<"$err"; then
    echo "FAIL $what: stderr does not say that a display is needed: $err"; failed=1
  else
    echo "ok   $what: $err"
  fi
}
check "DISPLAY unset" -u DISPLAY
check "DISPLAY=:999 (no server)" DISPLAY=:999
exit $failed
