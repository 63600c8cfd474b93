#!/bin/bash
# Runs pictavon-bench-thumbnails and vipsthumbnail on the same folder (JPEG and
# HEIC/HEIF; vipsthumbnail too takes a HEIC file's embedded thumbnail where it
# is large enough), one after the other, RUNS times (interleaved, so both see
# the same load), and prints per run: first_screen_seconds, all_final_seconds
# and cpu_seconds of the program, vipsthumbnail's wall and processor time for
# every file of the folder at the same box size, the ratios (vipsthumbnail /
# program; program_over_vips the other way round) and the load average.
# Usage: compare-vipsthumbnail.sh BENCH FOLDER [RUNS]   (BENCH: the built
# pictavon-bench-thumbnails; environment such as QT_SCALE_FACTOR passes through;
# VIPS_NICE=5 runs vipsthumbnail at the priority of the program's background
# refresh, for a busy machine)
set -euo pipefail
bench=${1:?usage: compare-vipsthumbnail.sh BENCH FOLDER [RUNS]}
folder=${2:?usage: compare-vipsthumbnail.sh BENCH FOLDER [RUNS]}
runs=${3:-3}
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail is missing (apt-get install libvips-tools)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
shopt -s nullglob nocaseglob
files=("$folder"/*.jpg "$folder"/*.jpeg "$folder"/*.heic "$folder"/*.heif)
# The grid's inner box at 96 dpi: 134 x 99 pixels (times QT_SCALE_FACTOR).
scale=${QT_SCALE_FACTOR:-1}
box=$(awk -v s="$scale" 'BEGIN { printf "%dx%d", 134 * s, 99 * s }')
for r in $(seq 1 "$runs"); do
  line=$("$bench" "$folder" 2>/dev/null | tail -1)
  first=$(sed -n 's/.*first_screen_seconds=\([0-9.]*\).*/\1/p' <<<"$line")
  all=$(sed -n 's/.*all_final_seconds=\([0-9.]*\).*/\1/p' <<<"$line")
  cpu=$(sed -n 's/.*cpu_seconds=\([0-9.]*\).*/\1/p' <<<"$line")
  rm -f "$out"/*.jpg
  /usr/bin/time -o "$out/time" -f "%e %U %S" nice -n "${VIPS_NICE:-0}" vipsthumbnail -s "$box" -o "$out/%s.jpg" "${files[@]}" >/dev/null 2>&1
  read -r vwall vuser vsys < "$out/time"
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  awk -v r="$r" -v first="$first" -v all="$all" -v cpu="$cpu" -v vw="$vwall" -v vu="$vuser" -v vs="$vsys" -v load="$load" \
    'BEGIN { vc = vu + vs; printf "run=%d first_screen_seconds=%s all_final_seconds=%s cpu_seconds=%s vips_seconds=%.2f vips_cpu_seconds=%.2f ratio_wall=%.2f ratio_cpu=%.2f program_over_vips=%.2f load=%s\n", r, first, all, cpu, vw, vc, vw / all, vc / cpu, all / vw, load }'
done
