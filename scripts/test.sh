#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite.
source "$(dirname "$0")/common.sh"
qv_install_deps
qv_configure -DQV_BUILD_TESTS=ON
qv_build

# The readers of outside files: a short fuzzing run under the sanitizers first, so the
# test suite's summary is the last thing printed.
QV_FUZZ_SECONDS=${QV_FUZZ_SECONDS:-5} bash "$QV_ROOT/scripts/fuzz.sh"

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, the program's windows
# and the plug-in in its hosts included, and the suites that run threads under ThreadSanitizer.
bash "$QV_ROOT/scripts/sanitize.sh" all

cd "$QV_BUILD"
ctest --output-on-failure --parallel "$QV_JOBS" --timeout 600
