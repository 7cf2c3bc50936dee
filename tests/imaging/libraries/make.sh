#!/usr/bin/env bash
# Makes the TIFF and OpenEXR fixtures of tLibraryReaders.cpp with the tools
# users' files come from (ImageMagick, Pillow, OpenEXR's exrmaketiled), and
# the references they are compared with, read back by ImageMagick. The
# files are kept in the repository; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"
im=/usr/bin/convert  # the real ImageMagick
rm -f ./*.tif ./*.exr ./*.png

# 16-bit sources with values between the 8-bit steps; alpha 0.3 .. 1.
$im -size 24x16 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '(i+2*j)/(w+2*h)' +channel \
  -depth 16 rgb16.png
$im rgb16.png -alpha set -channel A -fx '0.3+0.7*i/w' +channel -depth 16 rgba16.png
$im rgb16.png -colorspace gray -depth 16 grey16.png
$im rgba16.png -colorspace gray -depth 16 greya16.png

# References: ImageMagick's own 8-bit reading of each source.
for s in rgb rgba grey greya; do $im ${s}16.png -depth 8 ref_${s}.png; done

tif() { local src=$1 out=$2; shift 2; $im "${src}16.png" "$@" "$out"; }
tif rgb rgb8_none.tif -depth 8 -compress None
tif rgb rgb8_lzw_strips.tif -depth 8 -compress LZW -define tiff:rows-per-strip=5
tif rgb rgb8_zip_predictor.tif -depth 8 -compress Zip -define tiff:predictor=2
tif rgb rgb8_packbits.tif -depth 8 -compress RLE
tif rgb rgb16_none.tif -depth 16 -compress None
tif rgb rgb16_lzw.tif -depth 16 -compress LZW
tif rgba rgba8_zip.tif -depth 8 -compress Zip
tif rgba rgba16_lzw.tif -depth 16 -compress LZW
tif grey grey8_packbits.tif -depth 8 -compress RLE
tif grey grey16_zip.tif -depth 16 -compress Zip
tif greya greya8_lzw.tif -depth 8 -compress LZW
tif rgb rgb8_tiles_lzw.tif -depth 8 -compress LZW -define tiff:tile-geometry=16x16
tif rgba rgba16_tiles_zip.tif -depth 16 -compress Zip -define tiff:tile-geometry=16x16
$im rgb16.png -depth 16 -compress Zip TIFF64:rgb16_bigtiff.tif
tif rgb rgb8_planes.tif -depth 8 -compress LZW -interlace plane
/usr/bin/python3 - <<'PY'
from PIL import Image
Image.open("ref_rgb.png").convert("RGB").save("pil_rgb8_deflate.tif", compression="tiff_deflate")
Image.open("ref_rgba.png").convert("RGBA").save("pil_rgba8_packbits.tif", compression="packbits")
Image.open("ref_grey.png").convert("L").save("pil_grey8_lzw.tif", compression="tiff_lzw")
PY


# The 16-bit sources stay: the 16-bit files are compared with them, rounded to nearest.
