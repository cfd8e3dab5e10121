#!/usr/bin/env bash
# Installs what is missing, builds with clang, AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test, under the C locale and then under hu_HU.UTF-8, builds the program as users
# build it (g++, Release), and runs each fuzz target for a short while. Warnings are errors in
# all three builds, so the tree builds warning-free under both compilers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build/clang-asan
# Eight shards per test program: a process per test case would cost more than the cases. The
# benchmarks are built by the Release build below, as they are run.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DVORTIL_SANITIZE=ON -DVORTIL_WERROR=ON -DVORTIL_TEST_SHARDS=8 -DVORTIL_BUILD_BENCH=OFF \
    >/dev/null
cmake --build "$build"
(
    export QT_QPA_PLATFORM=offscreen
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    cd "$build"
    ctest --output-on-failure -j "$(nproc)"
    # Once more under a locale with a decimal comma, a grouping dot and translated system error
    # texts, which every test program takes from the environment as the program does.
    LC_ALL=hu_HU.UTF-8 ctest --output-on-failure -j "$(nproc)"
)

# The optimised build that scripts/run.sh makes, with the warnings that GCC's optimiser adds: the
# libraries, the program and the benchmarks.
cmake -S . -B build/release-werror -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORTIL_WERROR=ON \
    -DVORTIL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release-werror

# Each fuzz target for a short fixed time; what it finds stays under build/fuzz.
VORTIL_WERROR=ON scripts/fuzz.sh
fuzz_seconds="${VORTIL_FUZZ_SECONDS:-20}"
for source in tests/fuzz/fuzz_*.cpp; do
    target="$(basename "$source" .cpp)"
    log="build/fuzz/$target.log"
    echo "Fuzzing $target for $fuzz_seconds s"
    if ! scripts/fuzz.sh "$target" -max_total_time="$fuzz_seconds" \
        -artifact_prefix="build/fuzz/$target-" >"$log" 2>&1; then
        tail -n 60 "$log"
        exit 1
    fi
    tail -n 1 "$log"
done
