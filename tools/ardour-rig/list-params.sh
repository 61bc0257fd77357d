#!/usr/bin/env bash
# Prints Vornel's parameters (names as the plug-in reports them), its presets and latency.
#   ./list-params.sh [session name, default vornel-rig]
source "$(dirname "$0")/rig.sh"
name=${1:-vornel-rig}
mkdir -p "$SESSIONS/logs"
log="$SESSIONS/logs/list-params-$name.log"
rig_lua "$log" "$RIG_DIR/lua/list-params.lua" session_dir="$SESSIONS/$name" session_name="$name"
rc=$?
grep -E '^(RIG|PARAM|PRESET) ' "$log"
exit $rc
