#!/usr/bin/env bash
# Installs what is needed, builds the program (and the VST3 plug-in) and starts the program.
source "$(dirname "$0")/common.sh"
qv_install_deps
qv_configure -DQV_BUILD_TESTS=OFF
qv_build
echo "The VST3 plug-in is at: $QV_BUILD/QuorvanePlugin_artefacts/Release/VST3/Quorvane Studio.vst3"
exec "$QV_BUILD/QuorvaneStandalone_artefacts/Release/Quorvane Studio"
