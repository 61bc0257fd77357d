#!/usr/bin/env bash
# Installs the packages the plug-in needs, builds the Release plug-in (no tests, no benchmark) and
# installs the VST3, the LV2 and the Standalone for the current user (~/.vst3, ~/.lv2,
# ~/.local/bin).
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ROOT/scripts/install-deps.sh"
configure_and_build build-release -DCMAKE_BUILD_TYPE=Release -DVORNEL_BUILD_TESTS=OFF \
    -DVORNEL_BUILD_BENCHMARKS=OFF

artefacts="$ROOT/build-release/Vornel_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
rm -rf "$HOME/.vst3/Vornel.vst3" "$HOME/.lv2/Vornel.lv2"
cp -r "$artefacts/VST3/Vornel.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Vornel.lv2" "$HOME/.lv2/"
install -m 755 "$artefacts/Standalone/Vornel" "$HOME/.local/bin/Vornel"
echo "Installed Vornel: $HOME/.vst3/Vornel.vst3, $HOME/.lv2/Vornel.lv2, $HOME/.local/bin/Vornel"
case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *) echo "$HOME/.local/bin is not on your PATH: start the Standalone as $HOME/.local/bin/Vornel" ;;
esac
