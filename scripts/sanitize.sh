#!/usr/bin/env bash
# Runs the test suites under the sanitizers, each build in a folder of its own:
#   build-asan/  everything (plug-in, unit, VST3 host and OpenGL tests) with AddressSanitizer,
#                LeakSanitizer and UndefinedBehaviorSanitizer; the whole CTest suite runs;
#   build-tsan/  the unit tests with ThreadSanitizer; the suites whose code runs on more than one
#                thread run (QV_TSAN_TESTS, a CTest name pattern).
# The test command (scripts/test.sh) runs all.
# Usage: scripts/sanitize.sh [asan|tsan|all]   (default all). Exits non-zero on the first build
# failure, failing test or sanitizer report; CTest keeps each test's output in the build folder's
# Testing/Temporary/LastTest.log. The options each test runs with are in tests/CMakeLists.txt,
# the suppressions in tests/sanitizers/.
source "$(dirname "$0")/common.sh"
what=${1:-all}
case "$what" in asan|tsan|all) ;; *) echo "usage: $0 [asan|tsan|all]"; exit 2 ;; esac
qv_install_deps

QV_ASAN_BUILD=${QV_ASAN_BUILD_DIR:-$QV_ROOT/build-asan}
QV_TSAN_BUILD=${QV_TSAN_BUILD_DIR:-$QV_ROOT/build-tsan}

# Suites whose code runs on more than one thread: the analyser's FIFO, the audio device and host
# callbacks, the process layer's reapers, the frame cache's decoder, the background encoder
# detection, the exports (their render and writer threads beside live painting), the cloud
# client's detached uploads and the delivery dialog's cloud job thread, the frame-share race,
# the timeline's audio and import paths, and
# the frame workers of the pixel passes and the banded drawing. Not here: the OpenGL tests, whose driver (Mesa's llvmpipe, with its LLVM JIT and
# threads of its own) is not instrumented and gives reports ThreadSanitizer cannot order; the
# JACK session of the launcher's audio test, whose client library stalls under it; and the pool
# window's drag tests, whose mouse and key timing does not survive the slowdown.
QV_TSAN_TESTS=${QV_TSAN_TESTS:-'^(AudioAnalyzer|ChildProcess|VideoFrameCache|MediaTools|TimelineAudio|TimelineImport|TimelineMediaFrame|TimelineXml|Processor[A-Za-z]*|DevicelessPlayback|VjOutputBridge|HardwareEncoderDetection|EncoderDetection|ExporterFixture|PipelineFixture|ReproducibleExport|CloudRender[A-Za-z]*|FXRackPanel[A-Za-z]*|FrameWorkers|PixelPasses|Band[A-Za-z]*|CompositorFixture|CanvasFixture|MotionTrail)\.'}

# Optimised code with line tables: reports name files and lines, and the suites stay quick.
sanitized_configure() {
  local dir=$1; shift
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$QV_ROOT" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$QV_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "${launcher[@]}" "$@"
}

run_asan() {
  local start=$SECONDS
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: building in $QV_ASAN_BUILD"
  sanitized_configure "$QV_ASAN_BUILD" -DQV_SANITIZE=ON
  cmake --build "$QV_ASAN_BUILD" --parallel "$QV_JOBS"
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite"
  (cd "$QV_ASAN_BUILD" && ctest --output-on-failure --parallel "$QV_JOBS" --timeout 900)
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: clean ($((SECONDS - start)) s)"
}

run_tsan() {
  local start=$SECONDS
  echo "== ThreadSanitizer: building in $QV_TSAN_BUILD"
  sanitized_configure "$QV_TSAN_BUILD" -DQV_SANITIZE_THREAD=ON
  cmake --build "$QV_TSAN_BUILD" --parallel "$QV_JOBS" --target quorvane_tests
  echo "== ThreadSanitizer: the threaded suites"
  (cd "$QV_TSAN_BUILD" && ctest --output-on-failure --parallel "$QV_JOBS" --timeout 900 -R "$QV_TSAN_TESTS")
  echo "== ThreadSanitizer: clean ($((SECONDS - start)) s)"
}

case "$what" in
  asan) run_asan ;;
  tsan) run_tsan ;;
  all) run_asan; run_tsan ;;
esac
echo "sanitize: all suites ran clean"
