#!/usr/bin/env bash
# Rules the source tree keeps: no editor section knows the processor, no source file grows past 800
# lines (the preset tables are data), and the code follows .clang-format. Which layer includes
# which, the build keeps (cmake/VornelCore.cmake).
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 2
failed=0

# The window builds the editor's sections and hands each what it shows: no section knows the processor.
coupled=$(grep -rlE '#include +"plugin/PluginProcessor\.h"|VornelAudioProcessor\b' plugin/editor 2>/dev/null)
if [ -n "$coupled" ]; then
  echo "editor sections that reach the processor (the window hands them what they show):"; echo "$coupled"; failed=1
fi

sources=$(find benchmarks common dsp plugin presets standalone tests tools ui updates -name '*.cpp' -o -name '*.h' | sort)
long=$(for f in $sources; do
  case "$f" in presets/*PresetTable*.cpp) continue ;; esac
  n=$(wc -l < "$f"); [ "$n" -gt 800 ] && echo "$f: $n lines"
done)
if [ -n "$long" ]; then
  echo "source files over 800 lines:"; echo "$long"; failed=1
fi

formatter=$(command -v clang-format-14 || command -v clang-format)
if [ -z "$formatter" ]; then
  echo "clang-format not found (scripts/install-deps.sh --tests installs it)"; failed=1
else
  unformatted=$(for f in $sources; do
    "$formatter" --style=file "$f" | cmp -s - "$f" || echo "$f"
  done)
  if [ -n "$unformatted" ]; then
    echo "files that do not follow .clang-format (run $formatter -i on them):"; echo "$unformatted"; failed=1
  fi
fi

[ "$failed" -eq 0 ] && echo "source rules hold"
exit "$failed"
