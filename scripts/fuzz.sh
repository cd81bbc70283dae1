#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of outside files (the model readers, the project
# loader, the host state, the lyric parser, the ffprobe reader) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own, then runs each for a few seconds
# (QV_FUZZ_SECONDS, default 10) from a seed corpus of small valid files. Exits non-zero on the
# first crash, leak, sanitizer report or time-out; libFuzzer leaves the failing input beside it.
# QV_FUZZ_TARGETS (space-separated names) runs only some of them.
source "$(dirname "$0")/common.sh"
QV_FUZZ_BUILD=${QV_FUZZ_BUILD_DIR:-$QV_ROOT/build-fuzz}
QV_FUZZ_SECONDS=${QV_FUZZ_SECONDS:-10}
qv_install_deps

launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$QV_ROOT" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$QV_ROOT" -B "$QV_FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON "${launcher[@]}"
cmake --build "$QV_FUZZ_BUILD" --parallel "$QV_JOBS" --target qv_fuzz_all

fuzz_dir="$QV_FUZZ_BUILD/tests/fuzz"
corpus="$QV_FUZZ_BUILD/fuzz-corpus"
artifacts="$QV_FUZZ_BUILD/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"
"$fuzz_dir/qv_fuzz_seeds" "$corpus"

# Scratch files of the processor targets (the project loader writes its input to a file).
export TMPDIR="$QV_FUZZ_BUILD/fuzz-tmp"
mkdir -p "$TMPDIR"

for target in ${QV_FUZZ_TARGETS:-obj gltf_json glb binary_fbx ascii_fbx project host_state lyrics ffprobe}; do
  echo "== fuzz_$target for ${QV_FUZZ_SECONDS}s"
  mkdir -p "$corpus/$target"
  "$fuzz_dir/fuzz_$target" -max_total_time="$QV_FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2560 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$corpus/$target"
done
echo "fuzz: all targets ran clean"
