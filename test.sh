#!/usr/bin/env bash
# Installs what is missing, builds Pictavon with its tests and runs every test:
# first the release build, then the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (set PICTAVON_SKIP_SANITIZERS=1 to leave that out).
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
./tools/install-deps.sh
./tools/setup-cups-printer.sh # a print spooler for the test that prints through one
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTAVON_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

if [ "${PICTAVON_SKIP_SANITIZERS:-0}" != 1 ]; then
    echo "== The same tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTAVON_SANITIZE=ON \
        -DPICTAVON_BUILD_TESTS=ON -DPICTAVON_BUILD_BENCH=OFF >/dev/null
    cmake --build build-sanitize -j "$jobs"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    (cd build-sanitize && ctest --output-on-failure -j "$jobs")
fi
