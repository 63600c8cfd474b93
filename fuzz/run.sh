#!/usr/bin/env bash
# Builds one libFuzzer target and runs it.
#
#   fuzz/run.sh <target> <seconds> [more libFuzzer options]
#   fuzz/run.sh <target> build        only build it
#   fuzz/run.sh list                  the targets
#
# A target is fuzz/targets/<target>.cpp. Its own comment lines say what it needs:
#   // fuzz-sources: src/a.cpp src/b.cpp     project sources compiled with it
#   // fuzz-seeds: tests/data/pictures data/x  seed folders or files
# It is compiled with clang++ and -fsanitize=fuzzer,address,undefined against
# Qt 6 Core and Gui, outside the CMake build, into fuzz/out/<target>/.
# The growing corpus lives in fuzz/corpus/<target>/, crashes and other
# findings land in fuzz/out/<target>/findings/, the run's log in
# fuzz/out/<target>/fuzz.log.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

if [ "${1:-}" = list ]; then
    for f in fuzz/targets/*.cpp; do basename "$f" .cpp; done
    exit 0
fi
if [ $# -lt 2 ]; then
    echo "usage: fuzz/run.sh <target> <seconds>|build [libFuzzer options]" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2
src=fuzz/targets/$target.cpp
[ -f "$src" ] || { echo "no target $src" >&2; exit 2; }

out=$top/fuzz/out/$target
corpus=$top/fuzz/corpus/$target
mkdir -p "$out/findings" "$corpus"

sources=$(sed -n 's#^// fuzz-sources:##p' "$src" | tr '\n' ' ')
seeds=$(sed -n 's#^// fuzz-seeds:##p' "$src" | tr '\n' ' ')

CXX=${CXX:-clang++}
# shellcheck disable=SC2046
"$CXX" -std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$top/src" $(pkg-config --cflags Qt6Core Qt6Gui libheif libexif) \
    -DPICTAVON_INSTALLED_DATA="\"/usr/share/pictavon\"" \
    -DPICTAVON_BUILD_DATA="\"$top/data\"" \
    -DPICTAVON_VERSION="\"fuzz\"" \
    "$src" $(for s in $sources; do echo "$top/$s"; done) \
    $(pkg-config --libs Qt6Core Qt6Gui libheif libexif) -o "$out/$target"

[ "$seconds" = build ] && exit 0

# Seeds go into the corpus once; libFuzzer keeps what adds coverage.
for s in $seeds; do
    if [ -d "$s" ]; then
        find "$s" -maxdepth 1 -type f -size -2M -exec cp -n {} "$corpus/" \;
    elif [ -f "$s" ]; then
        cp -n "$s" "$corpus/"
    fi
done

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$out"
# A finding ends a libFuzzer run: start it again for the time that is left, so
# one crash does not cut the run short. Every run's log is kept.
start=$(date +%s)
runs=0
: >"$out/fuzz.log"
while :; do
    left=$((seconds - ($(date +%s) - start)))
    [ "$left" -gt 5 ] || break
    runs=$((runs + 1))
    "$out/$target" "$corpus" -max_total_time="$left" -timeout=20 -rss_limit_mb=2560 \
        -malloc_limit_mb=2048 -artifact_prefix="$out/findings/" -print_final_stats=1 "$@" \
        >>"$out/fuzz.log" 2>&1 || true
done
execs=$(awk '/^stat::number_of_executed_units:/ { n += $2 } END { print n + 0 }' "$out/fuzz.log")
echo "$target: ${execs:-0} executions in $(( $(date +%s) - start )) s over $runs run(s)," \
    "corpus $(find "$corpus" -type f | wc -l) files," \
    "findings: $(find "$out/findings" -type f | wc -l) file(s) in $out/findings"
