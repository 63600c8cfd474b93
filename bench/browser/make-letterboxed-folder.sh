#!/bin/bash
# Makes a folder of 3:2 camera photos whose embedded thumbnails are 4:3 with
# black bars above and below (160x120, the picture 160x107 in the middle), as
# many cameras write them, from a folder of camera JPEGs (the photo corpus).
# 4:3 photos are cropped to 3:2 in their middle; 3:2 photos keep their pixels.
# The EXIF data (orientation, capture date) stays as it was, except what shows a
# camera's photo: its firmware as the writing program and the capture time as the
# file's time (the sources' own name picture editors, which made every other
# photo look edited later). CAMERA_EXIF=0 keeps the sources' programs and dates.
# Usage: make-letterboxed-folder.sh CORPUS OUTDIR
set -euo pipefail
src=${1:?usage: make-letterboxed-folder.sh CORPUS OUTDIR}
out=${2:?usage: make-letterboxed-folder.sh CORPUS OUTDIR}
mkdir -p "$out"
CONVERT=/usr/bin/convert
for f in "$src"/*.JPG "$src"/*.jpg; do
  [ -f "$f" ] || continue
  dst="$out/$(basename "$f")"
  [ -s "$dst" ] && continue
  tmp=$(mktemp -d)
  read -r w h <<< "$(exiftool -s3 -n -ImageWidth -ImageHeight "$f" | tr "\n" " ")"
  if [ $((w * 2)) -eq $((h * 3)) ] || [ $((h * 2)) -eq $((w * 3)) ]; then
    cp "$f" "$tmp/big.jpg"
  elif [ "$w" -gt "$h" ]; then
    $CONVERT -quiet "$f" -gravity center -crop "${w}x$((w * 2 / 3))+0+0" +repage -quality 92 "$tmp/big.jpg"
    exiftool -q -q -overwrite_original -m -TagsFromFile "$f" -EXIF:all -IFD1:all= \
      -EXIF:ExifImageHeight=$((w * 2 / 3)) "$tmp/big.jpg"
  else
    $CONVERT -quiet "$f" -gravity center -crop "$((h * 2 / 3))x${h}+0+0" +repage -quality 92 "$tmp/big.jpg"
    exiftool -q -q -overwrite_original -m -TagsFromFile "$f" -EXIF:all -IFD1:all= \
      -EXIF:ExifImageWidth=$((h * 2 / 3)) "$tmp/big.jpg"
  fi
  # The thumbnail as stored (before orientation), 160 wide, in a 160x120 black frame.
  $CONVERT "$tmp/big.jpg" -thumbnail 160x120 -background black -gravity center -extent 160x120 \
    -strip -quality 85 "$tmp/thumb.jpg"
  exiftool -q -q -overwrite_original -m "-ThumbnailImage<=$tmp/thumb.jpg" "$tmp/big.jpg"
  if [ "${CAMERA_EXIF:-1}" != 0 ]; then
    exiftool -q -q -overwrite_original -m -Software=Ver.1.00 '-ModifyDate<DateTimeOriginal' "$tmp/big.jpg"
  fi
  mv "$tmp/big.jpg" "$dst"
  rm -rf "$tmp"
done
