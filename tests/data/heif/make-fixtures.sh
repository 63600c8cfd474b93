#!/usr/bin/env bash
# Makes the HEIC/HEIF and EXIF test pictures in this folder. They are small and
# kept in the repository, so the tests run without these tools; run this again
# only to change them. Needs heif-enc (libheif-examples), libheif-dev, a C
# compiler, pkg-config, ImageMagick's convert and exiftool.
#
#   plain.heic            64x48, no thumbnail, no EXIF
#   dated.heic            320x240 with a 160x120 thumbnail (heif-enc -t) and EXIF
#                         DateTimeOriginal 2026:05:12 14:32:07
#   red-thumbnail.heic    320x240 blue picture with a red 160x120 thumbnail
#   edited-thumbnail.heic 320x240 with a red 160x120 thumbnail and EXIF naming a
#                         picture editor (Software "GIMP 2.10")
#   odd-thumbnail.heic    320x240 with a square red thumbnail (other proportions)
#   large-red-thumbnail.heic     640x480 (too large to decode at once for a
#                         window) with a red 320x240 thumbnail
#   rotated.heic          64x48 stored, turned 90 degrees clockwise by the file
#                         (irot), EXIF orientation 6 as phones write it as well
#   rotated-thumbnail.heic       320x240 turned, with a red thumbnail turned alike
#   letterboxed-thumbnail.heic   360x240 (3:2) with a 160x120 thumbnail: red between
#                         black bars 6 lines high above and below
#   letterboxed-rotated-thumbnail.heic  the same turned 90 degrees clockwise, the
#                         thumbnail turned alike (its bars beside the picture)
#   squashed-thumbnail.heic      360x240 with a plain red 160x120 thumbnail (no bars)
#   wide-bars-thumbnail.heic     360x240 with a 160x120 thumbnail whose bars are 20
#                         lines high (the picture between them is not 3:2)
#   unturned-thumbnail.heic      320x240 turned, thumbnail not turned
#   mirrored.heic         64x48 mirrored left to right (imir)
#   alpha.heic            64x48 with transparency: a red square in a transparent field
#   truncated.heic        red-thumbnail.heic cut off in the middle
#   truncated-head.heic   its first 120 bytes
#   damaged.heic          red-thumbnail.heic with its coded picture data overwritten
#   huge.heic             plain.heic declaring 20000x15000 pixels
#   no-image.heif         plain.heic without a primary image
#   dated.jpg / undated.jpg      JPEGs with and without DateTimeOriginal
# Pictures from heif-fixture.c are blue with a red stripe along the stored left
# edge (a quarter of the width); their thumbnails are plain red.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cc -O1 -o heif-fixture "$here/heif-fixture.c" $(pkg-config --cflags --libs libheif)

# plain.heic: heif-enc from a PNG
convert -size 64x48 xc:'rgb(20,20,230)' -fill 'rgb(230,20,20)' -draw 'rectangle 0,0 15,47' PNG24:plain.png
heif-enc -q 60 -o "$here/plain.heic" plain.png >/dev/null

# alpha.heic: heif-enc keeps the PNG's alpha channel as an auxiliary image
convert -size 64x48 xc:none -fill 'rgb(230,20,20)' -draw 'rectangle 16,12 47,35' PNG32:alpha.png
heif-enc -q 80 -o "$here/alpha.heic" alpha.png >/dev/null

# dated.heic: heif-enc keeps the JPEG's EXIF and adds a thumbnail
convert -size 320x240 xc:'rgb(20,20,230)' -fill 'rgb(230,20,20)' -draw 'rectangle 0,0 79,239' dated-src.jpg
exiftool -q -overwrite_original -Make=Testkamera -DateTimeOriginal='2026:05:12 14:32:07' dated-src.jpg
heif-enc -q 60 -t 160 -o "$here/dated.heic" dated-src.jpg >/dev/null

# EXIF for the turned picture: orientation 6 (to be ignored: the file's own
# transforms decide) and a capture date
convert -size 8x8 xc:white exif-src.jpg
exiftool -q -overwrite_original -Orientation#=6 -DateTimeOriginal='2025:12:31 23:59:58' exif-src.jpg
exiftool -b -EXIF exif-src.jpg > turned.exif

./heif-fixture "$here/red-thumbnail.heic" 320 240 1 160 120 1
convert -size 8x8 xc:white edited-src.jpg
exiftool -q -overwrite_original -Software='GIMP 2.10' -DateTimeOriginal='2025:06:01 10:00:00' edited-src.jpg
exiftool -b -EXIF edited-src.jpg > edited.exif
./heif-fixture "$here/edited-thumbnail.heic" 320 240 1 160 120 1 --exif edited.exif
./heif-fixture "$here/odd-thumbnail.heic" 320 240 1 160 160 1
./heif-fixture "$here/large-red-thumbnail.heic" 640 480 1 320 240 1
./heif-fixture "$here/rotated.heic" 64 48 6 --exif turned.exif
./heif-fixture "$here/rotated-thumbnail.heic" 320 240 6 160 120 6
./heif-fixture "$here/unturned-thumbnail.heic" 320 240 6 160 120 1
./heif-fixture "$here/letterboxed-thumbnail.heic" 360 240 1 160 120 1 --bars 6
./heif-fixture "$here/letterboxed-rotated-thumbnail.heic" 360 240 6 160 120 6 --bars 6
./heif-fixture "$here/squashed-thumbnail.heic" 360 240 1 160 120 1
./heif-fixture "$here/wide-bars-thumbnail.heic" 360 240 1 160 120 1 --bars 20
./heif-fixture "$here/mirrored.heic" 64 48 2

size=$(stat -c %s "$here/red-thumbnail.heic")
head -c $((size / 2)) "$here/red-thumbnail.heic" > "$here/truncated.heic"
head -c 120 "$here/red-thumbnail.heic" > "$here/truncated-head.heic"

# huge.heic: every 'ispe' box of plain.heic declares 20000 x 15000
python3 - "$here/plain.heic" "$here/huge.heic" "$here/no-image.heif" "$here/red-thumbnail.heic" "$here/damaged.heic" <<'PY'
import random, struct, sys
data = open(sys.argv[1], 'rb').read()
huge = bytearray(data)
at = huge.find(b'ispe')
while at >= 0:
    huge[at + 8:at + 16] = struct.pack('>II', 20000, 15000)
    at = huge.find(b'ispe', at + 4)
open(sys.argv[2], 'wb').write(huge)
# no-image.heif: the primary-item box renamed, so the file names no picture
open(sys.argv[3], 'wb').write(data.replace(b'pitm', b'xitm', 1))
# damaged.heic: the coded data in 'mdat' overwritten with noise (the boxes stay whole)
damaged = bytearray(open(sys.argv[4], 'rb').read())
start = damaged.find(b'mdat') + 4
rnd = random.Random(15)
for i in range(start + 30, len(damaged)):
    damaged[i] = rnd.randrange(256)
open(sys.argv[5], 'wb').write(damaged)
PY

convert -size 64x48 xc:'rgb(20,20,230)' "$here/undated.jpg"
exiftool -q -overwrite_original -Make=Testkamera "$here/undated.jpg"
cp "$here/undated.jpg" "$here/dated.jpg"
exiftool -q -overwrite_original -DateTimeOriginal='2026:05:12 14:32:07' "$here/dated.jpg"
ls -l "$here"
