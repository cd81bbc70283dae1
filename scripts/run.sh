#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
source "$(dirname "$0")/common.sh"
qv_install_deps
qv_configure -DQV_BUILD_TESTS=OFF
qv_build
bundle="$QV_BUILD/QuorvanePlugin_artefacts/Release/VST3/Quorvane Studio.vst3"
standalone="$QV_BUILD/QuorvaneStandalone_artefacts/Release/Quorvane Studio"
if [ -x "$standalone" ]; then
  exec "$standalone"
fi
echo "Built the VST3 plug-in: $bundle"
echo "Copy it to ~/.vst3/ (or point your host at it) to load it."
