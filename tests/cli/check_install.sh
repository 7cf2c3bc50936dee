#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the desktop integration
# files where desktops look for them. Usage: check_install.sh BUILD PREFIX
set -euo pipefail
build=$1
prefix=$2

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup installs it)"
    exit 77
  fi
done

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

id=example.mirelo_project.orbel
desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
icon="$prefix/share/icons/hicolor/256x256/apps/orbel.png"
thumbnailer="$prefix/share/thumbnailers/orbel.thumbnailer"
for file in "$prefix/bin/orbel" "$prefix/libexec/orbel/orbel-decoder" "$desktop" "$metainfo" "$icon" "$thumbnailer" \
  "$prefix/share/mime/packages/orbel.xml" "$prefix/share/man/man1/orbel.1"; do
  [ -f "$file" ] || { echo "FAIL: $file was not installed"; exit 1; }
done
[ -x "$prefix/bin/orbel" ] || { echo "FAIL: bin/orbel is not executable"; exit 1; }

desktop-file-validate "$desktop"
appstreamcli validate --pedantic --no-net "$metainfo"
# The thumbnailer runs the program installed beside it.
grep -qx 'Exec=orbel --thumbnail %s %i %o' "$thumbnailer" || { echo "FAIL: the thumbnailer's Exec"; exit 1; }

# "Open with" hands the file over: Exec takes one file, the icon is ours.
grep -qx 'Exec=orbel %f' "$desktop" || { echo "FAIL: Exec does not take %f"; exit 1; }
grep -qx 'Icon=orbel' "$desktop" || { echo "FAIL: Icon is not orbel"; exit 1; }
for type in image/jpeg image/png image/bmp image/vnd.adobe.photoshop image/x-psb image/vnd.radiance image/x-tga \
  image/tiff image/x-exr video/mp4; do
  grep -q "^MimeType=.*$type;" "$desktop" || { echo "FAIL: MimeType lacks $type"; exit 1; }
done
grep -q '<release version="'"$("$prefix/bin/orbel" --version | cut -d' ' -f2)"'"' "$metainfo" ||
  { echo "FAIL: the metainfo release is not the program's version"; exit 1; }

# Each icon a PNG of its folder's size: the width and height words of its IHDR chunk.
for size in 16 24 32 48 64 128 256; do
  file="$prefix/share/icons/hicolor/${size}x$size/apps/orbel.png"
  [ -f "$file" ] || { echo "FAIL: no $size-pixel icon"; exit 1; }
  words=$(od -An -tx1 -j16 -N8 "$file" | tr -d ' \n')
  [ "$words" = "$(printf '%08x%08x' "$size" "$size")" ] || { echo "FAIL: the $size-pixel icon is $words"; exit 1; }
done
echo "installed files are valid"
