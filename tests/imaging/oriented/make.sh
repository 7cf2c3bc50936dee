#!/usr/bin/env bash
# Writes one picture in each of the eight stored orientations, as TIFF
# (ImageMagick sets the Orientation tag) and as JPEG (exiftool sets EXIF's),
# and checks that ImageMagick's -auto-orient turns every one back to the
# same 64 x 32 u/v ramp (red 256 u across, green 256 v down), the way
# browsers and desktop viewers show them. Needs ImageMagick and exiftool.
# The outputs are committed: the tests do not run this.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

convert -size 64x32 xc: -channel R -fx "(i+0.5)/w" -channel G -fx "(j+0.5)/h" -channel B -fx 0.5 +channel \
  -depth 8 upright.png

# What is stored so that orientation N shows the ramp upright (the inverse of
# N's turn), and the name ImageMagick gives N.
store=("" "-flop" "-rotate 180" "-flip" "-transpose" "-rotate 270" "-transverse" "-rotate 90")
names=(TopLeft TopRight BottomRight BottomLeft LeftTop RightTop RightBottom LeftBottom)
rm -f "$here"/*.tif "$here"/*.jpg
for n in 1 2 3 4 5 6 7 8; do
  # shellcheck disable=SC2086
  convert upright.png ${store[n - 1]} stored.png
  convert stored.png -orient "${names[n - 1]}" -compress lzw "$here/orient$n.tif"
  # A palette picture too, which libtiff's RGBA reader reads.
  convert stored.png -orient "${names[n - 1]}" -type Palette "$here/orient${n}_palette.tif"
  convert stored.png -quality 95 "$here/orient$n.jpg"
  exiftool -q -overwrite_original -Orientation#="$n" "$here/orient$n.jpg"
  for f in "$here/orient$n.tif" "$here/orient${n}_palette.tif" "$here/orient$n.jpg"; do
    [ "$(exiftool -s3 -Orientation# "$f")" = "$n" ] || { echo "no orientation $n in $f" >&2; exit 1; }
    convert "$f" -auto-orient shown.png
    [ "$(identify -format %wx%h shown.png)" = 64x32 ] || { echo "$f shows at another size" >&2; exit 1; }
    err=$(compare -metric AE -fuzz 15% shown.png upright.png null: 2>&1 || true)
    [ "$err" = 0 ] || { echo "$f: $err pixels differ from the ramp" >&2; exit 1; }
  done
done
