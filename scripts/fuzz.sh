#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one: scripts/fuzz.sh TARGET [libFuzzer options].
# Without a target it lists them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORTIL_FUZZ=ON -DVORTIL_BUILD_TESTS=OFF -DVORTIL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
if [ $# -eq 0 ]; then
    echo "Fuzz targets:"
    find "$build/tests/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '  %f\n' 2>/dev/null
    exit 0
fi
target="$1"
shift
mkdir -p "$build/corpus/$target"
seeds=()
[ -d "tests/fuzz/corpus/$target" ] && seeds=("tests/fuzz/corpus/$target")
# New findings go to the build folder's corpus; the committed seeds are only read.
exec "$build/tests/fuzz/$target" "$build/corpus/$target" "${seeds[@]}" "$@"
