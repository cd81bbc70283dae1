#!/usr/bin/env bash
# Runs one of the standard VST3 checkers on the built bundle:
#   vst3-checks.sh validator <bundle.vst3> <output dir>   Steinberg's validator, extensive tests
#   vst3-checks.sh pluginval <bundle.vst3> <output dir>   pluginval at strictness 10, editor open,
#                                                         on a virtual display of its own
# The checkers live in ../shared/tools/vst3/ beside the project. Exits 77 (CTest's "skipped")
# with a message when they are not there, 0 when every check passed.
set -uo pipefail
which=$1
bundle=$(cd "$2" && pwd)   # without ".." parts: the checkers want the bundle's own path
out=$3
root=$(cd "$(dirname "$0")/.." && pwd)
tools="$root/../shared/tools/vst3"

if [ ! -x "$tools/validator" ] || [ ! -x "$tools/pluginval" ]; then
  echo "SKIPPED: the VST3 checkers are not installed at $tools (validator and pluginval)"
  exit 77
fi

mkdir -p "$out"
case "$which" in
  validator)
    "$tools/validator" -e "$bundle" > "$out/validator.log" 2>&1
    status=$?
    tail -3 "$out/validator.log"
    [ $status -eq 0 ] || { echo "validator failed ($status): see $out/validator.log"; grep -iE "fail|error" "$out/validator.log" | head -20; }
    exit $status
    ;;
  pluginval)
    timeout 1200 xvfb-run -a -s "-screen 0 1920x1080x24" "$tools/pluginval" --strictness-level 10 \
      --validate-in-process --vst3validator "$tools/validator" --output-dir "$out" "$bundle" \
      > "$out/pluginval.log" 2>&1
    status=$?
    tail -3 "$out/pluginval.log"
    if [ $status -ne 0 ] || ! grep -q "^SUCCESS" "$out/pluginval.log"; then
      echo "pluginval failed ($status): see $out/pluginval.log"
      grep -iE "fail|error|\*\*\*" "$out/pluginval.log" | head -20
      exit 1
    fi
    exit 0
    ;;
  *)
    echo "usage: vst3-checks.sh validator|pluginval <bundle> <output dir>"
    exit 2
    ;;
esac
