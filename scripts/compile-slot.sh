#!/usr/bin/env bash
# Compiler launcher: runs one compile while holding one of nproc machine-wide slots, so that
# several build folders compiling at once share the cores instead of thrashing memory.
dir=${TMPDIR:-/tmp}/vornel-compile-slots
mkdir -p "$dir"
slots=$(nproc)
while :; do
    for i in $(seq 1 "$slots"); do
        exec {fd}>"$dir/$i"
        if flock -n "$fd"; then
            "$@"
            exit $?
        fi
        exec {fd}>&-
    done
    sleep 0.2
done
