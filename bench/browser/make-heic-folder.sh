#!/usr/bin/env bash
# Makes a folder of HEIC photos for pictavon-bench-thumbnails, the way a phone
# would hand them over: about 12 megapixels each, upright, with a 320-pixel
# thumbnail embedded and a phone's EXIF data, HEVC-coded by libheif's x265
# encoder (heif-enc from libheif-examples; exiftool). The sources are camera-like JPEGs (turned upright by their
# EXIF orientation and shrunk to 12 megapixels where larger); the upright
# 12-megapixel JPEGs are kept beside the HEIC files for comparison.
#
#   make-heic-folder.sh SOURCE_FOLDER OUT_FOLDER [COUNT]     (COUNT: 60)
#
# OUT_FOLDER/heic gets IMG_nnnn.HEIC, OUT_FOLDER/jpeg the same photos as JPEG.
set -euo pipefail
src=${1:?source folder of JPEG photos}
out=${2:?output folder}
count=${3:-60}
mkdir -p "$out/heic" "$out/jpeg"
n=0
for f in "$src"/*.[jJ][pP][gG] "$src"/*.[jJ][pP][eE][gG]; do
    [ -f "$f" ] || continue
    [ "$n" -ge "$count" ] && break
    name=$(printf 'IMG_%04d' "$n")
    jpeg="$out/jpeg/$name.JPG"
    convert "$f" -auto-orient -resize '12000000@>' -quality 92 "$jpeg"
    # The EXIF data a phone writes: its system's version as the writing program
    # and the capture time as the file's time (the sources' own may name a
    # picture editor, which a phone's photo never does).
    exiftool -q -q -overwrite_original -m -Software=17.5.1 '-ModifyDate<DateTimeOriginal' "$jpeg"
    # preset=ultrafast keeps the making quick; decoding costs the same.
    nice heif-enc -q 50 -t 320 -p preset=ultrafast -o "$out/heic/$name.HEIC" "$jpeg" >/dev/null
    n=$((n + 1))
done
echo "$n photos in $out/heic (HEIC) and $out/jpeg (JPEG)"
