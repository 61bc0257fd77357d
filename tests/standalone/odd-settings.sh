#!/usr/bin/env bash
# Run through run-with-display.sh. The built Standalone started with something other than a
# regular settings file of a fitting size at ~/.config/Vornel.settings (a named pipe, a link to
# /dev/zero or to a pipe, a folder, a dangling link, a file over 4 MiB): its window opens, it says
# on stderr that it starts with default settings, it quits normally when its window is closed,
# and the entry is left byte for byte as it was. With nothing there, closing it saves the settings:
# the save it skips above is a real one.
set -u
app=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vornel-settings.XXXXXX") || exit 1
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failed=0

describe() { # what stands at a path, precisely enough that any change shows
  local path=$1
  [ -e "$path" ] || [ -L "$path" ] || { echo "nothing"; return; }
  stat -c '%F inode %i' "$path"
  if [ -L "$path" ]; then readlink "$path"; stat -L -c 'to %F inode %i' "$path" 2>/dev/null
  elif [ -d "$path" ]; then (cd "$path" && ls -lA --time-style=+ && cat ./*)
  elif [ -f "$path" ]; then sha256sum <"$path"
  fi
}

make_entry() { # kind, path
  local kind=$1 path=$2
  case $kind in
    nothing) ;;
    pipe) mkfifo "$path" ;;
    link-to-dev-zero) ln -s /dev/zero "$path" ;;
    link-to-pipe) mkfifo "$path.pipe" && ln -s "$path.pipe" "$path" ;;
    folder) mkdir "$path" && echo kept >"$path/keep" ;;
    dangling-link) ln -s "$path.missing" "$path" ;;
    oversized) head -c $((4 * 1024 * 1024 + 1)) /dev/zero | tr '\0' x >"$path" ;;
  esac
}

for kind in nothing pipe link-to-dev-zero link-to-pipe folder dangling-link oversized; do
  export HOME=$work/$kind
  settings=$HOME/.config/Vornel.settings
  mkdir -p "$HOME/.config"
  make_entry "$kind" "$settings"
  before=$(describe "$settings")

  # JUCE's own reading of a link to /dev/zero would grow without end: keep it off the machine's memory.
  (ulimit -v 4194304; exec "$app") >"$work/$kind.out" 2>"$work/$kind.err" &
  pid=$!
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --pid "$pid" --name '^Vornel$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "FAIL $kind: the window never appeared"; cat "$work/$kind.err"; failed=1
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=""
    continue
  fi

  sleep 1 # shown and settled, as a user would see it before closing it
  # Closed as a user closes it: Alt+F4, which openbox turns into a close request to the active window.
  xdotool windowactivate --sync "$window" key alt+F4
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL $kind: still running 30 s after its window was closed"; failed=1
    kill "$pid" 2>/dev/null
  fi
  wait "$pid"; status=$?; pid=""
  [ "$status" -eq 0 ] || { echo "FAIL $kind: exit status $status"; cat "$work/$kind.err"; failed=1; }

  after=$(describe "$settings")
  if [ "$kind" = nothing ]; then
    [ -f "$settings" ] || { echo "FAIL nothing: closing the window saved no settings file"; failed=1; }
    grep -q "default settings" "$work/$kind.err" && { echo "FAIL nothing: says it uses default settings"; failed=1; }
  else
    [ "$after" = "$before" ] || { printf 'FAIL %s: the entry changed from\n%s\nto\n%s\n' "$kind" "$before" "$after"; failed=1; }
    grep -q "starting with default settings" "$work/$kind.err" || { echo "FAIL $kind: stderr does not say so"; cat "$work/$kind.err"; failed=1; }
  fi
done

[ "$failed" -eq 0 ] && echo "ok: every odd settings entry left as it was, the Standalone started and quit with defaults"
exit $failed
