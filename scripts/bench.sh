#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; arguments go to vortil_bench
# (for example --benchmark_filter=BM_AppendCatalogue).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORTIL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target vortil_bench
exec "$build/bench/vortil_bench" "$@"
