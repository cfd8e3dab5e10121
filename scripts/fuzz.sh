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
cmake --build "$build" --target "${targets[@]}" seed_catalogues
# The real-size seeds (catalogues of a few hundred kilobytes) are made here, not kept in the
# repository; again whenever their program is rebuilt.
generated="$build/seeds"
if [ "$build/tests/fuzz/seed_catalogues" -nt "$generated/.stamp" ]; then
    rm -rf "$generated"
    "$build/tests/fuzz/seed_catalogues" "$generated"
    touch "$generated/.stamp"
fi
if [ $# -eq 0 ]; then
    echo "Fuzz targets:"
    printf '  %s\n' "${targets[@]}"
    exit 0
fi
target="$1"
shift
mkdir -p "$build/corpus/$target"
seeds=()
[ -d "tests/fuzz/corpus/$target" ] && seeds+=("tests/fuzz/corpus/$target")
[ -d "$generated/$target" ] && seeds+=("$generated/$target")
# New findings go to the build folder's corpus; the seeds are only read. Inputs may grow to the
# size of real catalogues (options given after the target override this).
exec "$build/tests/fuzz/$target" -max_len=1048576 "$build/corpus/$target" "${seeds[@]}" "$@"
