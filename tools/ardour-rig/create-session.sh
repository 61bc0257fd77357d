#!/usr/bin/env bash
# Creates a fresh session (deleting an old one of that name): a stereo track "Tone" with the rig's
# tone generator and Vornel.   ./create-session.sh [name, default vornel-rig]
source "$(dirname "$0")/rig.sh"
name=${1:-vornel-rig}
rm -rf "${SESSIONS:?}/$name"
mkdir -p "$SESSIONS/logs"
rig_lua "$SESSIONS/logs/create-$name.log" "$RIG_DIR/lua/create-session.lua" \
    session_dir="$SESSIONS/$name" session_name="$name" || { tail -30 "$SESSIONS/logs/create-$name.log"; exit 1; }
grep '^RIG ' "$SESSIONS/logs/create-$name.log"
