#!/usr/bin/env bash
# Makes a stitcher's outputs with Hugin's nona and enblend: a 120 x 60
# picture of 120 x 60 degrees (red across it, green down it, blue 0.5)
# remapped into a 360 x 180 equirectangular panorama and cropped to its area,
# as 8-bit TIFF (XPOSITION/YPOSITION and the full-canvas size tags), OpenEXR
# (a data window inside the display window) and 32-bit float TIFF, and that
# float TIFF blended by enblend into 32-bit float (position, no canvas size).
# The float TIFFs' references are oiiotool's OpenEXR copies with the colours
# kept unassociated, as the files store them. Needs hugin-tools, enblend,
# openimageio-tools and ImageMagick (scripts/setup fixtures). The files are
# kept in the repository; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.tif ./*.exr
convert -size 120x60 xc: -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '0.5' +channel -depth 8 source.tif
cat > stitch.pto <<'PTO'
p f2 w360 h180 v360 E0 R0 n"TIFF_m c:NONE r:CROP"
m i0
i w120 h60 f4 v120 r0 p0 y0 Eev0 Er1 Eb1 Ra0 Rb0 Rc0 Rd0 Re0 Va1 Vb0 Vc0 Vd0 Vx0 Vy0 n"source.tif"
PTO
nona -z DEFLATE -o nona_cropped_ stitch.pto
mv nona_cropped_0000.tif nona_cropped.tif
nona -m EXR_m -p FLOAT -o nona_cropped_ stitch.pto
mv nona_cropped_0000.exr nona_cropped.exr
nona -p FLOAT -z DEFLATE -o nona_float_ stitch.pto
mv nona_float_0000.tif nona_float.tif
enblend -d r32 -o enblend_r32.tif nona_float.tif
for f in nona_float enblend_r32; do
  oiiotool --nosoftwareattrib --iconfig oiio:UnassociatedAlpha 1 $f.tif --compression zip -o ref_$f.exr
done
rm -f source.tif stitch.pto
