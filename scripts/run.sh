#!/usr/bin/env bash
# Installs what is missing, builds, installs the program folder and starts Vortil.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build/release
prefix="${VORTIL_PREFIX:-$PWD/dist/Vortil}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORTIL_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build"
cmake --install "$build" >/dev/null

exec "$prefix/Vortil" "$@"
