#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one: scripts/fuzz.sh TARGET [libFuzzer options].
# Without a target it lists them. VORTIL_WERROR=ON (or OFF) sets whether warnings are errors;
# unset, the build folder keeps its setting.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build/fuzz
targets=()
for source in tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
done
werror=()
[ -n "${VORTIL_WERROR:-}" ] && werror=(-DVORTIL_WERROR="$VORTIL_WERROR")
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORTIL_FUZZ=ON -DVORTIL_BUILD_TESTS=OFF -DVORTIL_BUILD_BENCH=OFF "${werror[@]}" >/dev/null
cmake --build "$build" --target "${targets[@]}"
if [ $# -eq 0 ]; then
    echo "Fuzz targets:"
    printf '  %s\n' "${targets[@]}"
    exit 0
fi
target="$1"
shift
mkdir -p "$build/corpus/$target"
seeds=()
[ -d "tests/fuzz/corpus/$target" ] && seeds=("tests/fuzz/corpus/$target")
# New findings go to the build folder's corpus; the committed seeds are only read.
exec "$build/tests/fuzz/$target" "$build/corpus/$target" "${seeds[@]}" "$@"
