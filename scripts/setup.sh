#!/usr/bin/env bash
# Installs every Debian package and npm tool the build and the tests use (only
# what is missing), then configures and builds the project into build/.
# Works as root on a fresh Debian machine; uses sudo otherwise when present.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  googletest libgtest-dev
  libstb-dev libturbojpeg0-dev libtinyexr-dev libopenexr-dev libfmt-dev libspdlog-dev libastcenc-dev zlib1g-dev
  imagemagick astcenc libnvtt-bin libsquish-dev openexr
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from another repository that bundles npm; only ask Debian
# for it when no npm is on the machine at all.
command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && SUDO=sudo
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Peers from the npm registry, kept inside the repo's tool folder; installed
# again whenever the lock file lists something the installed tree does not have.
if [ -f Tests/Tools/package.json ] &&
   ! cmp -s Tests/Tools/package-lock.json Tests/Tools/.installed-lock.json 2>/dev/null; then
  (cd Tests/Tools && npm ci --no-audit --no-fund --silent && cp package-lock.json .installed-lock.json)
fi

BUILD_DIR=${BUILD_DIR:-build}
# Line tables (-g1) are enough for a debugger's backtrace and a sanitizer's
# report, and compile in two thirds of the time full debug information takes.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O3 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O3 -g1 -DNDEBUG" >/dev/null
cmake --build "$BUILD_DIR"
