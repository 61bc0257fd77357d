#!/usr/bin/env bash
# Compiler launcher: runs one compile while holding one of nproc slots shared by every build of
# this user, so that several build folders compiling at once share the cores instead of
# thrashing memory. The slots are per user: another user's files cannot block ours. When the
# slots cannot be used at all, the compile runs without one rather than waiting for ever.
dir=${TMPDIR:-/tmp}/vornel-compile-slots-$(id -u)
slots=$(nproc)

mkdir -p "$dir" 2>/dev/null
if [ ! -d "$dir" ] || [ ! -O "$dir" ] || [ ! -w "$dir" ]; then
    echo "compile-slot.sh: $dir is not a writable folder of this user's; compiling without a slot" >&2
    exec "$@"
fi

while :; do
    for i in $(seq 1 "$slots"); do
        if ! { exec {fd}>>"$dir/$i"; } 2>/dev/null; then
            echo "compile-slot.sh: cannot open $dir/$i; compiling without a slot" >&2
            exec "$@"
        fi
        if flock -n "$fd"; then
            "$@"
            exit $?
        fi
        exec {fd}>&-
    done
    sleep 0.2
done
