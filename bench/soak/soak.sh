#!/bin/bash
# Soak run of the main window: rounds of open, click, edit, print, magnified
# view over a folder of 60 photos and one of 500 in turn, headless, with the
# resident memory per round.
#   bench/soak/soak.sh [-m MINUTES] [-b BUILD_DIR] [-p PHOTOS] [-o OUTPUT] [--plain] [--paced]
# MINUTES defaults to 30; PHOTOS (the camera photos to use) to /work/corpus/photos;
# OUTPUT (the round lines and summary) to soak-result.txt in the current folder.
# The two folders are made under /tmp from symbolic links to the photos.
# --paced paces the actions as a user does (see bench/soak/soak_driver.cpp);
# without it they follow each other as fast as the program takes them.
set -euo pipefail

minutes=30
build="$(cd "$(dirname "$0")/../.." && pwd)/build"
photos=/work/corpus/photos
output=soak-result.txt
options=()
while [ $# -gt 0 ]; do
    case "$1" in
    -m) minutes="$2"; shift 2 ;;
    -b) build="$2"; shift 2 ;;
    -p) photos="$2"; shift 2 ;;
    -o) output="$2"; shift 2 ;;
    --plain) options+=(--plain); shift ;;
    --paced) options+=(--paced); shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

driver="$build/bench/pictavon-soak"
[ -x "$driver" ] || { echo "no $driver: build the target pictavon-soak first" >&2; exit 2; }
mapfile -t files < <(find "$photos" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) | sort)
[ "${#files[@]}" -gt 0 ] || { echo "no photos in $photos" >&2; exit 2; }

work=$(mktemp -d /tmp/pictavon-soak-XXXXXX)
trap 'rm -rf "$work"' EXIT
# A folder of 60 and one of 500 photos, the photos repeated under new names.
make_folder() {
    local folder="$1" count="$2" i
    mkdir -p "$folder"
    for ((i = 0; i < count; ++i)); do
        ln -s "${files[i % ${#files[@]}]}" "$folder/$(printf 'Foto_%04d.jpg' "$i")"
    done
}
make_folder "$work/60" 60
make_folder "$work/500" 500

{
    echo "# pictavon-soak, $(date -u '+%Y-%m-%d %H:%M UTC'), $minutes minutes, photos from $photos" \
         "($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
    QT_QPA_PLATFORM=offscreen "$driver" "${options[@]}" "$minutes" "$work/60" "$work/500" 2>&1 |
        grep --line-buffered -v -e 'does not support' -e 'XDG_RUNTIME_DIR'
} | tee "$output"
