#!/usr/bin/env bash
# The thumbnailer against the whole picture, as a file manager and a user
# meet them: the whole process `orbel --thumbnail 256 IN OUT.png` side by
# side with `orbel --convert IN OUT.bmp` of the same 8192 x 4096 file, for a
# run-length PSD and a Radiance HDR written by ImageMagick. Peak memory
# (/usr/bin/time, which counts the decoding helper orbel waits for) is given
# above the peak of a thumbnail of a 64 x 32 picture, the program's own.
#
#   bench/imaging/thumbnail.sh [ORBEL] [RUNS] [FILES_DIR]
#
# ORBEL defaults to build/bench/app/orbel, else build/test/app/orbel. The
# pictures are made once into FILES_DIR (default /tmp/orbel-bench-thumbnail).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
orbel=${1:-}
if [ -z "$orbel" ]; then
  for candidate in "$root/build/bench/app/orbel" "$root/build/test/app/orbel"; do
    [ -x "$candidate" ] && orbel=$candidate && break
  done
fi
[ -x "$orbel" ] || { echo "no orbel binary: build one or pass its path" >&2; exit 1; }
runs=${2:-5}
files=${3:-/tmp/orbel-bench-thumbnail}
mkdir -p "$files"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# A panorama-like picture: a smooth fractal sky over a noisy lower half.
src="$files/src8k.png"
[ -s "$src" ] || convert -seed 3 -size 512x256 plasma:fractal -resize '8192x4096!' \
  -region 8192x2048+0+2048 -attenuate 0.15 +noise Gaussian +region "$src"
[ -s "$files/pano8k.psd" ] || convert "$src" -depth 8 -compress RLE "$files/pano8k.psd"
[ -s "$files/pano8k.hdr" ] || convert "$src" "$files/pano8k.hdr"
[ -s "$files/tiny.psd" ] || convert "$src" -resize '64x32!' "$files/tiny.psd"

# Wall milliseconds and peak resident KiB of one command.
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -o "$out/time" -f '%M' "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000)) $(cat "$out/time")"
}

read -r _ base_kib < <(measure "$orbel" --thumbnail 256 "$files/tiny.psd" "$out/tiny.png")
# What a 256-pixel thumbnail of an 8192 x 4096 picture reads and writes, in
# KiB: the rows kept (every 16th: 8192 x 256 pixels) and the 256 x 128 output.
reduced_kib=$((8192 * 256 * 4 / 1024 + 256 * 128 * 4 / 1024))

printf "%-4s %-4s %8s %8s %7s | %9s %9s %7s\n" run file conv_ms thumb_ms ratio conv_MiB thumb_MiB /budget
for run in $(seq "$runs"); do
  for kind in psd hdr; do
    in="$files/pano8k.$kind"
    read -r conv_ms conv_kib < <(measure "$orbel" --convert "$in" "$out/whole.bmp")
    read -r thumb_ms thumb_kib < <(measure "$orbel" --thumbnail 256 "$in" "$out/thumb.png")
    awk -v r="$run" -v k="$kind" -v c="$conv_ms" -v t="$thumb_ms" -v ck="$conv_kib" -v tk="$thumb_kib" \
      -v b="$base_kib" -v need="$reduced_kib" 'BEGIN {
      printf "%-4s %-4s %8.0f %8.0f %6.2fx | %9.1f %9.1f %6.2fx\n",
        r, k, c, t, t / c, (ck - b) / 1024, (tk - b) / 1024, (tk - b) / need }'
  done
done
echo "ratio: thumbnail time / convert time (goal <= 0.50x). MiB: peak above a tiny thumbnail's ($((base_kib / 1024)) MiB)."
echo "/budget: the thumbnail's peak above that against the rows it reads plus its output (goal <= 1.50x)."
