#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite.
source "$(dirname "$0")/common.sh"
qv_install_deps
qv_configure
qv_build
cd "$QV_BUILD"
ctest --output-on-failure --parallel "$QV_JOBS" --timeout 600
