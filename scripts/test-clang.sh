#!/usr/bin/env bash
# Builds everything, the whole test suite included, with clang in build-clang/ and runs the CTest
# suite there: the code must build with both compilers. (The fuzz pass stays in test.sh.)
source "$(dirname "$0")/common.sh"
QV_BUILD=${QV_BUILD_DIR:-$QV_ROOT/build-clang}
qv_install_deps
qv_configure -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
qv_build

cd "$QV_BUILD"
ctest --output-on-failure --parallel "$QV_JOBS" --timeout 600
