#!/bin/sh
# The JPEG writer's benchmark: its save against the bare libjpeg-turbo loop and the other encoders, on a
# folder on disk (the first argument; the build folder without one) and in memory, then the save's peak
# memory. Prints the figures; exits non-zero when the memory target is missed.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh bench/packages.txt
build=${BUILD:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target bench_writer >/dev/null
bench="$build/bench/bench_writer"
folder=${1:-$build}

"$bench" time "$folder"
if [ -d /dev/shm ]; then
    "$bench" time /dev/shm
fi
"$bench" memory "$folder"
