#!/usr/bin/env bash
# Installs what is missing, builds Pictavon with its tests and runs every test:
# first the release build, then the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (set PICTAVON_SKIP_SANITIZERS=1 to leave that out),
# and the tests of background work built with ThreadSanitizer (only those
# targets; set PICTAVON_SKIP_TSAN=1 to leave that out).
# It ends with a list of every test that skipped and why.
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
./tools/install-deps.sh ./test.sh
# A print spooler for the tests that print through one; its last line says
# why, where it cannot be set up.
spooler=$(./tools/setup-cups-printer.sh)
printf '%s\n' "$spooler"
spooler=${spooler##*$'\n'}
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

skipped=()
# Runs the tests of one build folder, keeps the list of skips for the end and
# stops test.sh when a test fails.
run_tests() {
    local dir=$1 label=$2 status=0
    (cd "$dir" && ctest --output-on-failure -j "$jobs") || status=$?
    mapfile -t -O ${#skipped[@]} skipped < <(./tools/skipped-tests.sh "$dir" "$label")
    if [ $status -ne 0 ]; then
        report
        exit $status
    fi
}
report() {
    echo
    if [ ${#skipped[@]} -eq 0 ]; then
        echo "== Skipped: nothing; every test ran =="
        return
    fi
    echo "== Skipped: ${#skipped[@]} (test, function: reason) =="
    printf '  %s\n' "${skipped[@]}"
    case $spooler in
        *"spooler is not ready"*) echo "  (print spooler set-up: ${spooler#setup-cups-printer: })" ;;
    esac
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTAVON_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
run_tests build "release: "

if [ "${PICTAVON_SKIP_SANITIZERS:-0}" != 1 ]; then
    echo "== The same tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTAVON_SANITIZE=ON \
        -DPICTAVON_BUILD_TESTS=ON -DPICTAVON_BUILD_BENCH=OFF >/dev/null
    cmake --build build-sanitize -j "$jobs"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    run_tests build-sanitize "sanitizers: "
else
    echo "== The sanitizer build was left out (PICTAVON_SKIP_SANITIZERS=1) =="
fi

# The tests that run work on Work's lanes (the lanes themselves, slot files,
# view decodes, folder reading, the kernels' helper): built alone, on the core
# library only, so the run stays short. tools/tsan.supp says what of Qt's own
# work the checker is not shown, and why.
tsan_tests=(test_work test_slotfilewriter test_pictureloader test_thumbnailreader test_contrast)
if [ "${PICTAVON_SKIP_TSAN:-0}" != 1 ]; then
    echo "== The tests of background work under ThreadSanitizer =="
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTAVON_TSAN=ON \
        -DPICTAVON_BUILD_TESTS=ON -DPICTAVON_BUILD_BENCH=OFF >/dev/null
    cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"
    unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
    export TSAN_OPTIONS="suppressions=$top/tools/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
    status=0
    (cd build-tsan && ctest --output-on-failure -j "$jobs" -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\$") || status=$?
    mapfile -t -O ${#skipped[@]} skipped < <(./tools/skipped-tests.sh build-tsan "thread sanitizer: ")
    if [ $status -ne 0 ]; then
        report
        exit $status
    fi
else
    echo "== The ThreadSanitizer run was left out (PICTAVON_SKIP_TSAN=1) =="
fi
report
