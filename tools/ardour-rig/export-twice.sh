#!/usr/bin/env bash
# Exports the same range of a session twice, each in a fresh ardour7-lua process, and compares
# the two wav files byte for byte.   ./export-twice.sh [session, default vornel-rig] [seconds, default 8]
# PRESET=<n> loads factory program n before each export; NO_VORNEL=1 deactivates Vornel (a
# control run: is a difference Ardour's or the plug-in's?).
source "$(dirname "$0")/rig.sh"
name=${1:-vornel-rig}
secs=${2:-8}
out=$SESSIONS/export-$(date -u +%Y%m%d-%H%M%S)
mkdir -p "$out"
for i in 1 2; do
    v=$(rig_lua "$out/export-$i.log" "$RIG_DIR/lua/export.lua" session_dir="$SESSIONS/$name" \
        session_name="$name" out_dir="$out" out_name="take$i" seconds="$secs" preset="${PRESET:-}" no_vornel="${NO_VORNEL:-0}")
    echo "export $i: $v"
    grep -E '^RIG' "$out/export-$i.log" | sed 's/^RIG /    /'
    [[ $v == CRASH* ]] && rig_crash_summary "$out/export-$i.log"
done
f1=$(ls "$out"/take1*.wav 2>/dev/null | head -1)
f2=$(ls "$out"/take2*.wav 2>/dev/null | head -1)
if [[ -z $f1 || -z $f2 ]]; then echo "RESULT: export missing (see $out)"; exit 1; fi
ls -l "$f1" "$f2" | awk '{print "    " $5, $NF}'
md5sum "$f1" "$f2" | sed 's/^/    /'
if cmp -s "$f1" "$f2"; then
    echo "RESULT: files byte-identical"
    exit 0
fi
echo "    files differ: $(cmp "$f1" "$f2" | head -1 | sed 's/.*differ: //')"
python3 - "$f1" "$f2" <<'PY'
import sys, struct
def load(p):
    d = open(p, 'rb').read()
    i, ch, chunks, data = 12, 1, [], b''
    while i + 8 <= len(d):
        cid, sz = d[i:i+4], struct.unpack('<I', d[i+4:i+8])[0]
        chunks.append((cid.decode('latin1'), d[i+8:i+8+sz]))
        if cid == b'fmt ': ch = struct.unpack('<H', d[i+10:i+12])[0]
        if cid == b'data': data = d[i+8:i+8+sz]
        i += 8 + sz + (sz & 1)
    return ch, data, chunks
ch, a, ca = load(sys.argv[1]); _, b, cb = load(sys.argv[2])
other = [x[0] for x, y in zip(ca, cb) if x[0] != 'data' and x != y]
n = min(len(a), len(b)) // 4
fa = struct.unpack('<%df' % n, a[:n*4]); fb = struct.unpack('<%df' % n, b[:n*4])
diffs = [k for k in range(n) if fa[k] != fb[k]]
print("    chunks: %s; non-audio chunks that differ: %s (the PEAK chunk carries a timestamp)" % (
    ' '.join(c[0] for c in ca), ' '.join(other) or 'none'))
print("    frames %d vs %d, %d channels, peak %.4g" % (len(a)//4//ch, len(b)//4//ch, ch, max(abs(x) for x in fa)))
if len(a) == len(b) and not diffs:
    print("RESULT: audio data identical (only the headers differ)")
    sys.exit(0)
print("    differing samples %d; first at frame %s; max |diff| %g" % (
    len(diffs), diffs[0]//ch if diffs else '-', max((abs(fa[k]-fb[k]) for k in diffs), default=0)))
print("RESULT: audio DIFFERENT")
sys.exit(1)
PY
