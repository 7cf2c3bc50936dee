#!/bin/sh
# The application icon at the smaller standard sizes, shrunk by ImageMagick
# from the 256-pixel one the resource tool draws (resources/pictures).
set -e
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128; do
  convert ../../resources/pictures/IMG_APPICON.png -filter Lanczos -resize ${size}x${size} -strip \
    PNG32:orbel-$size.png
done
