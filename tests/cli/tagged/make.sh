#!/usr/bin/env bash
# Writes the tagged panoramas the command-line tests render, with the tools
# that tag them in the wild. Each picture or frame is a u/v ramp: red is
# 256 * u (across), green 256 * v (down), so the view's centre tells where it
# looks. Needs ffmpeg, mkvtoolnix (mkvmerge), ImageMagick, exiftool,
# pngcrush and python3. The outputs are committed: the tests do not run this.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# --- Movies: 128 x 64, three frames, lossless H.264 -------------------------
ramp="nullsrc=s=128x64:r=10:d=0.3,format=gbrp,geq=r='(X+0.5)*256/W':g='(Y+0.5)*256/H':b=128"
ffmpeg -v error -y -f lavfi -i "$ramp" -c:v libx264 -preset veryslow -crf 0 -pix_fmt yuv420p ramp.mkv

# A camera turned 90 degrees: mkvmerge writes the Matroska projection (yaw
# 90), ffmpeg carries it into MP4 as Spherical Video V2 (sv3d/proj/prhd).
mkvmerge -q -o yaw90.mkv --projection-type 0:1 --projection-pose-yaw 0:90 ramp.mkv
ffmpeg -v error -y -i yaw90.mkv -c copy -strict unofficial "$here/yaw90.mp4"

# Right-left stereo (st3d mode 4). ffmpeg writes st3d only for left-right
# (mode 2); the mode's one byte is then set to 4: the right eye in the left
# half, the left eye (the one shown) in the right.
ffmpeg -v error -y -i ramp.mkv -c copy -metadata:s:v stereo_mode=left_right lr.mkv
ffmpeg -v error -y -i lr.mkv -c copy -strict unofficial lr.mp4
python3 - lr.mp4 "$here/right_left.mp4" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.index(b'st3d')  # size, 'st3d', version and flags, then the mode
assert data.count(b'st3d') == 1 and data[at + 8] == 2
data[at + 8] = 4
open(sys.argv[2], 'wb').write(data)
PY

# --- Pictures: 256 x 128 --------------------------------------------------
convert -size 256x128 xc: -channel R -fx "(i+0.5)/w" -channel G -fx "(j+0.5)/h" -channel B -fx 0.5 +channel \
  -depth 8 ramp.png
convert ramp.png -quality 95 ramp.jpg

# Parts of a 768 x 384 panorama, tagged by exiftool without an initial view:
# a 120-degree strip at the left end, and one across the 180-degree seam.
crop() {
  cp ramp.jpg "$here/$1"
  exiftool -q -overwrite_original -XMP-GPano:ProjectionType=equirectangular -XMP-GPano:FullPanoWidthPixels=768 \
    -XMP-GPano:FullPanoHeightPixels=384 -XMP-GPano:CroppedAreaImageWidthPixels=256 \
    -XMP-GPano:CroppedAreaImageHeightPixels=128 -XMP-GPano:CroppedAreaLeftPixels="$2" \
    -XMP-GPano:CroppedAreaTopPixels=128 "$here/$1"
}
crop left_strip.jpg 0
crop across_seam.jpg 640

# An initial view 90 degrees right of the centre (u = 0.75), in an XMP packet
# exiftool writes alone ...
exiftool -q -o gpano.xmp -XMP-GPano:ProjectionType=equirectangular -XMP-GPano:InitialViewHeadingDegrees=90

# ... which pngcrush puts after the image data, as PNG allows.
ffmpeg -v error -y -i ramp.png -pix_fmt rgb24 plain.png
pngcrush -q -itxt a "XML:com.adobe.xmp" "" "" "$(cat gpano.xmp)" plain.png "$here/xmp_after_idat.png" >/dev/null 2>&1

# ... and as a JPEG's second XMP segment, after a first packet (exiftool's,
# with a title) that has no GPano.
cp ramp.jpg two.jpg
exiftool -q -overwrite_original -XMP-dc:Title=ramp two.jpg
python3 - two.jpg gpano.xmp "$here/second_xmp.jpg" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
payload = b'http://ns.adobe.com/xap/1.0/\0' + open(sys.argv[2], 'rb').read()
at = 2
while data[at + 4:at + 33] != payload[:29]:  # the segments up to exiftool's XMP
    at += 2 + int.from_bytes(data[at + 2:at + 4], 'big')
end = at + 2 + int.from_bytes(data[at + 2:at + 4], 'big')
segment = b'\xff\xe1' + (len(payload) + 2).to_bytes(2, 'big') + payload
open(sys.argv[3], 'wb').write(data[:end] + segment + data[end:])
PY
# exiftool finds GPano in both: exiftool -XMP-GPano:all xmp_after_idat.png second_xmp.jpg
