#!/usr/bin/env bash
# Run through run-with-display.sh. The built Standalone's window keeps its size when the window
# manager is asked to resize it (as Alt and a right drag in openbox or a tiling manager would):
# its size hints give equal smallest and largest sizes, its size stays, and the editor's face on
# the screen stays pixel for pixel what it was.
set -u
app=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vornel-winsize.XXXXXX") || exit 1
HOME=$work/home; export HOME; mkdir -p "$HOME"
"$app" >"$work/app.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$work"' EXIT

window=""
for _ in $(seq 300); do
  window=$(xdotool search --name '^Vornel$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: the Standalone window never appeared"; cat "$work/app.log"; exit 1; }
sleep 2.5 # placed, painted, and past JUCE's own second placing after its first paint

size() { xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'; }
geometry() { xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h "+" x "+" y}'; }
failed=0
before=$(size)
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
minimum=$(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")
maximum=$(sed -n 's/.*maximum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")
if [ "$minimum" != "$before" ] || [ "$maximum" != "$before" ]; then
  echo "FAIL: size hints do not hold the window at $before:"; echo "$hints"; failed=1
fi
import -window root -crop "$(geometry)" "$work/before.png"

for wanted in 902x608 1400x900; do
  xdotool windowsize "$window" "${wanted%x*}" "${wanted#*x}"
  sleep 1
  now=$(size)
  if [ "$now" != "$before" ]; then
    echo "FAIL: asked for $wanted, the window went from $before to $now"; failed=1
  fi
done
import -window root -crop "$(geometry)" "$work/after.png"
differing=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1)
if [ "$differing" != "0" ]; then
  echo "FAIL: the window shows something else after the resize requests ($differing pixels differ)"; failed=1
fi
[ "$failed" -eq 0 ] && echo "ok: the window stayed $before with hints $minimum..$maximum and the same face"
exit $failed
