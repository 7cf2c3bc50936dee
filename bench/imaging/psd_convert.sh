#!/usr/bin/env bash
# Whole-process `orbel --convert IN OUT.bmp` on 8192 x 4096 PSD and PSB files
# written by ImageMagick, side by side with stb_image's decode alone of the
# same 8-bit file and Orbel's reader alone; peak memory from /usr/bin/time.
#   bench/imaging/psd_convert.sh [ORBEL] [ROUNDS]
# ORBEL defaults to build/bench/app/orbel, else build/test/app/orbel. The two
# decode-alone peers come from the bench build (-DORBEL_BENCH=ON, targets
# bench_stb_psd_decode and bench_psd_decode). The pictures are kept in
# $ORBEL_BENCH_KEEP (default /tmp/orbel_psd_bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
orbel=${1:-}
if [ -z "$orbel" ]; then
  for candidate in "$root/build/bench/app/orbel" "$root/build/test/app/orbel"; do
    [ -x "$candidate" ] && orbel=$candidate && break
  done
fi
[ -x "$orbel" ] || { echo "no orbel binary: build one or pass its path" >&2; exit 1; }
stb=$root/build/bench/bench/imaging/bench_stb_psd_decode
reader=$root/build/bench/bench/imaging/bench_psd_decode
[ -x "$stb" ] && [ -x "$reader" ] || { echo "build bench_stb_psd_decode and bench_psd_decode in build/bench" >&2; exit 1; }
rounds=${2:-3}
dir=${ORBEL_BENCH_KEEP:-/tmp/orbel_psd_bench}
mkdir -p "$dir"

# A smooth picture with fine noise, as a stitched photograph is: plasma made
# small and enlarged, with noise that RLE cannot pack.
if [ ! -f "$dir/rle16.psb" ]; then
  echo "Making 8192 x 4096 pictures with ImageMagick..."
  convert -size 1024x512 -seed 7 plasma:fractal -blur 0x2 -resize 8192x4096! \
    -attenuate 0.2 +noise Uniform -depth 16 "$dir/src.png"
  convert "$dir/src.png" -depth 8 -compress RLE "$dir/rle8.psd"  # with its layer section
  convert "$dir/src.png" -depth 16 -compress RLE "psb:$dir/rle16.psb"
fi
# The viewer picks readers by extension; the PSD reader reads both versions.
ln -sf "$dir/rle16.psb" "$dir/rle16_psb.psd"

# Wall milliseconds and peak resident KiB of one convert.
convert_once() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$dir/time.txt" "$orbel" --convert "$1" "$dir/out.bmp" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000)) $(cat "$dir/time.txt")"
}

bitmap_kib=$((8192 * 4096 * 4 / 1024))
printf "%-5s %7s %7s %7s %7s | %8s %8s %8s | %9s %9s %9s\n" round stb_ms read_ms psd_ms psb_ms \
  read/stb psd/stb psb/psd read_peak psd_peak psb_peak
for round in $(seq "$rounds"); do
  stb_ms=$("$stb" "$dir/rle8.psd" 1)
  read -r read_ms read_kib < <("$reader" "$dir/rle8.psd" 1)
  read -r psd_ms psd_kib < <(convert_once "$dir/rle8.psd")
  read -r psb_ms psb_kib < <(convert_once "$dir/rle16_psb.psd")
  awk -v r="$round" -v s="$stb_ms" -v d="$read_ms" -v a="$psd_ms" -v b="$psb_ms" -v k="$read_kib" \
    -v p="$psd_kib" -v q="$psb_kib" -v m="$bitmap_kib" 'BEGIN {
    printf "%-5s %7.0f %7.0f %7.0f %7.0f | %7.2fx %7.2fx %7.2fx | %8.2fx %8.2fx %8.2fx\n",
      r, s, d, a, b, d / s, a / s, b / a, k / m, p / m, q / m }'
done
echo "read: Orbel's reader alone; psd, psb: whole orbel --convert to BMP. Peaks against the 128 MiB bitmap."
echo "Goals: psd/stb <= 0.80x, psb/psd <= 1.30x, psd and psb peaks <= 1.30x."
