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

id=example.mirelo_project.Orbel
desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
icon="$prefix/share/icons/hicolor/256x256/apps/orbel.png"
for file in "$prefix/bin/orbel" "$desktop" "$metainfo" "$icon"; do
  [ -f "$file" ] || { echo "FAIL: $file was not installed"; exit 1; }
done
[ -x "$prefix/bin/orbel" ] || { echo "FAIL: bin/orbel is not executable"; exit 1; }

desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"

# "Open with" hands the file over: Exec takes one file, the icon is ours.
grep -qx 'Exec=orbel %f' "$desktop" || { echo "FAIL: Exec does not take %f"; exit 1; }
grep -qx 'Icon=orbel' "$desktop" || { echo "FAIL: Icon is not orbel"; exit 1; }
for type in image/jpeg image/png image/bmp image/vnd.adobe.photoshop image/vnd.radiance video/mp4; do
  grep -q "^MimeType=.*$type;" "$desktop" || { echo "FAIL: MimeType lacks $type"; exit 1; }
done
grep -q '<release version="'"$("$prefix/bin/orbel" --version | cut -d' ' -f2)"'"' "$metainfo" ||
  { echo "FAIL: the metainfo release is not the program's version"; exit 1; }

# A 256 x 256 PNG: the width and height words of its IHDR chunk.
size=$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n')
[ "$size" = "0000010000000100" ] || { echo "FAIL: the icon is not 256 x 256 ($size)"; exit 1; }
echo "installed files are valid"
