# Shared by the entry-point scripts: paths, dependencies and the configured build tree.
set -euo pipefail
QV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QV_BUILD=${QV_BUILD_DIR:-$QV_ROOT/build}
QV_JOBS=${QV_JOBS:-$(nproc)}

qv_install_deps() {
  bash "$QV_ROOT/scripts/install-deps.sh"
}

qv_configure() {
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    # Paths below the source root are hashed relative to it, so separate checkouts share hits.
    export CCACHE_BASEDIR="$QV_ROOT" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$QV_ROOT" -B "$QV_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
}

qv_build() {
  cmake --build "$QV_BUILD" --parallel "$QV_JOBS" "$@"
}
