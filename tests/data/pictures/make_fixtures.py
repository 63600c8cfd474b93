#!/usr/bin/env python3
"""Writes the small picture fixtures of the toolkit tests.

Every picture is 13 x 6 pixels (odd width, so row padding matters) in four
quadrants split at x = 6 and y = 3: top left red, top right green, bottom left
blue, bottom right white. One-bit pictures only have two colours: red where the
quadrant is top left or bottom right, blue elsewhere. BMP files are written by
hand so every depth and compression is exactly what it claims; the other
formats come from ImageMagick and exiftool. Run it in this folder.
"""
import struct, subprocess, os

W, H = 13, 6
RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)


def quadrant(x, y):
    return (0 if y < 3 else 2) + (0 if x < 6 else 1)  # 0 TL, 1 TR, 2 BL, 3 BR


COLOURS = [RED, GREEN, BLUE, WHITE]


def bmp(name, bpp, rows_bytes, palette=None, compression=0, top_down=False, masks=None, height=H,
        width=W):
    """rows_bytes: the pixel array as stored (already bottom-up or top-down)."""
    info = struct.pack('<IiiHHIIiiII', 40, width, -height if top_down else height, 1, bpp, compression,
                       len(rows_bytes), 3780, 3780, len(palette) if palette else 0, 0)
    extra = b''
    if masks:
        extra = struct.pack('<III', *masks)
    pal = b''.join(struct.pack('<BBBB', c[2], c[1], c[0], 0) for c in (palette or []))
    off = 14 + len(info) + len(extra) + len(pal)
    head = b'BM' + struct.pack('<IHHI', off + len(rows_bytes), 0, 0, off)
    with open(name, 'wb') as f:
        f.write(head + info + extra + pal + rows_bytes)


def pad(row):
    return row + b'\0' * ((4 - len(row) % 4) % 4)


def rows(fn, top_down=False):
    order = range(H) if top_down else range(H - 1, -1, -1)
    return b''.join(pad(fn(y)) for y in order)


def packbits(indices, bpp):
    out, acc, n = bytearray(), 0, 0
    for i in indices:
        acc = (acc << bpp) | i
        n += bpp
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def one_bit(x, y):
    return 0 if (x < 6) == (y < 3) else 1


bmp('bmp1.bmp', 1, rows(lambda y: packbits([one_bit(x, y) for x in range(W)], 1)), palette=[RED, BLUE])
bmp('bmp4.bmp', 4, rows(lambda y: packbits([quadrant(x, y) for x in range(W)], 4)), palette=COLOURS)
bmp('bmp8.bmp', 8, rows(lambda y: bytes(quadrant(x, y) for x in range(W))), palette=COLOURS)


def rgb555(c):
    return struct.pack('<H', ((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3))


def rgb565(c):
    return struct.pack('<H', ((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3))


bmp('bmp16.bmp', 16, rows(lambda y: b''.join(rgb555(COLOURS[quadrant(x, y)]) for x in range(W))))
bmp('bmp16-565.bmp', 16, rows(lambda y: b''.join(rgb565(COLOURS[quadrant(x, y)]) for x in range(W))),
    compression=3, masks=(0xF800, 0x07E0, 0x001F))
bgr = lambda c: bytes((c[2], c[1], c[0]))
bmp('bmp24.bmp', 24, rows(lambda y: b''.join(bgr(COLOURS[quadrant(x, y)]) for x in range(W))))
bmp('bmp24-topdown.bmp', 24, rows(lambda y: b''.join(bgr(COLOURS[quadrant(x, y)]) for x in range(W)), True),
    top_down=True)
bmp('bmp32.bmp', 32, rows(lambda y: b''.join(bgr(COLOURS[quadrant(x, y)]) + b'\0' for x in range(W))))


def rle8_row(y):
    # encoded runs: left part, right part, end of line
    l = quadrant(0, y)
    r = quadrant(12, y)
    return bytes((6, l, 7, r, 0, 0))


def rle4_row(y):
    l = quadrant(0, y)
    r = quadrant(12, y)
    return bytes((6, (l << 4) | l, 7, (r << 4) | r, 0, 0))


rle8 = b''.join(rle8_row(y) for y in range(H - 1, -1, -1)) + b'\0\1'
bmp('bmp8-rle.bmp', 8, rle8, palette=COLOURS, compression=1)
rle4 = b''.join(rle4_row(y) for y in range(H - 1, -1, -1)) + b'\0\1'
bmp('bmp4-rle.bmp', 4, rle4, palette=COLOURS, compression=2)

# A BMP header that claims 100000 x 100000 pixels of 24 bits over a few bytes.
bmp('huge-header.bmp', 24, b'\0' * 64, width=100000, height=100000)

# Raster formats through ImageMagick, from the 24-bit BMP.
def magick(*args):
    subprocess.run(['convert', *args], check=True)

magick('bmp24.bmp', '-quality', '95', '-sampling-factor', '1x1', 'jpeg-baseline.jpg')
magick('bmp24.bmp', '-quality', '95', '-sampling-factor', '1x1', '-interlace', 'Plane', 'jpeg-progressive.jpg')
magick('bmp24.bmp', '-colorspace', 'Gray', '-quality', '95', 'jpeg-grey.jpg')
magick('bmp24.bmp', '-colorspace', 'CMYK', '-quality', '95', '-sampling-factor', '1x1', 'jpeg-cmyk.jpg')
magick('bmp24.bmp', 'png-rgb.png')
magick('bmp24.bmp', '-compress', 'None', 'tiff-rgb.tif')
magick('bmp24.bmp', '-define', 'webp:lossless=true', 'webp-lossless.webp')
# GIF with two frames: the first is the quadrant picture, the second all black.
magick('bmp24.bmp', '(', '-size', '13x6', 'xc:black', ')', '-loop', '0', 'gif-two-frames.gif')
# EXIF orientation 6 (the camera was turned right): stored 13 x 6, shown 6 x 13.
magick('bmp24.bmp', '-quality', '95', '-sampling-factor', '1x1', 'jpeg-exif-rotate90.jpg')
subprocess.run(['exiftool', '-q', '-overwrite_original', '-Orientation#=6', 'jpeg-exif-rotate90.jpg'], check=True)
