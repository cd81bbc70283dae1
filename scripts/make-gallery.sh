#!/usr/bin/env bash
# Regenerates the pictures in docs/ from the built code: all 80 visual modes and the overlay
# styles, as the tests draw them (a fixed synthetic analysis frame, no window needed).
source "$(dirname "$0")/common.sh"
qv_install_deps
qv_configure
qv_build --target quorvane_tests

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QV_TEST_OUTPUT_DIR="$out" HOME="$out" XDG_CONFIG_HOME="$out" TMPDIR="$out" \
  "$QV_BUILD/tests/quorvane_tests" \
  --gtest_filter='VisualModes.AllEightyModesDrawAndOnlyTheSharedLooksMatch:OverlayRendererGallery.*'

mkdir -p "$QV_ROOT/docs"
convert "$out/visual_modes_gallery.png" -resize 1280x -quality 85 "$QV_ROOT/docs/visual-modes.jpg"
convert "$out/overlay_contact_sheet.png" -quality 90 "$QV_ROOT/docs/overlays.jpg"
echo "wrote docs/visual-modes.jpg and docs/overlays.jpg"
