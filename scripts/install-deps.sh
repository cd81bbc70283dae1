#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: packages already present are skipped, so every entry point may call it.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake pkg-config ninja-build ccache
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang
  # the sanitizer builds' linker (scripts/sanitize.sh)
  lld
  # JUCE 7 sources and the libraries Debian's JUCE links instead of its bundled copies
  juce-modules-source
  zlib1g-dev libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
  fonts-dejavu-core
  # the parser that checks XML from outside before the framework's parser sees it
  libxml2-dev
  # the analyser's transform (the dsp module's FFTW engine)
  libfftw3-dev
  # external programs the system starts, and tools the tests use
  ffmpeg curl libxml2-utils
  # the loopback stand-in of the cloud render service in the tests
  python3
  xvfb xauth openbox xdotool x11-utils imagemagick
  jackd2 mesa-utils libgl1-mesa-dri
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time priority; answer once, non-interactively.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
