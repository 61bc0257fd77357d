#!/usr/bin/env bash
# Installs the VST3 under test into the rig's private HOME and indexes it. Run first, and again
# after every new build.  VST3_PATH=/path/Vornel.vst3 ./setup.sh
source "$(dirname "$0")/rig.sh"
rig_setup
