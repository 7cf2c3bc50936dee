#!/usr/bin/env bash
# The TGA and HDR goals, measured as a user meets them: the whole process
# `orbel --convert IN OUT.bmp` against stb_image's decode alone of the same
# file, and its peak memory against the 8192 x 4096 bitmap (128 MiB), for an
# RLE TGA and an HDR written by ImageMagick. Each pair runs side by side
# RUNS times (the machine is shared); the range of the ratios is printed.
#
#   bench/imaging/convert_tga_hdr.sh [RUNS] [FILES_DIR]
#
# Builds orbel and the two peers in build/bench (Release), or in the folder
# ORBEL_BENCH_BUILD names (configured with -DORBEL_BENCH=ON). The pictures
# are made once into FILES_DIR (default /tmp/orbel-bench-8k) and kept there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
files=${2:-/tmp/orbel-bench-8k}
build=${ORBEL_BENCH_BUILD:-"$root/build/bench"}

[ -n "${ORBEL_BENCH_BUILD:-}" ] ||
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBEL_BENCH=ON -DORBEL_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target orbel bench_stb_decode bench_read_peak >/dev/null
orbel="$build/app/orbel"
stb="$build/bench/imaging/bench_stb_decode"
peak="$build/bench/imaging/bench_read_peak"

# A panorama-like picture: a smooth fractal sky over a noisy lower half, so
# that the run-length forms find runs where photographs have them.
mkdir -p "$files"
im=/usr/bin/convert
src="$files/src8k.png"
[ -s "$src" ] || "$im" -seed 3 -size 512x256 plasma:fractal -resize '8192x4096!' \
  -region 8192x2048+0+2048 -attenuate 0.15 +noise Gaussian +region "$src"
[ -s "$files/pano8k_rle.tga" ] || "$im" "$src" -depth 8 -type TrueColor -compress RLE "$files/pano8k_rle.tga"
[ -s "$files/pano8k.hdr" ] || "$im" "$src" "$files/pano8k.hdr"

# Wall seconds and peak resident KiB of one command.
measure() {
  /usr/bin/time -o "$out/time" -f '%e %M' "$@" >/dev/null 2>&1
  cat "$out/time"
}

bitmap_kib=$((8192 * 4096 * 4 / 1024))
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-4s %-4s %9s %9s %7s %9s %7s %10s %9s %9s\n' kind run "orbel s" "stb s" ratio "read s" ratio "orbel MiB" "x bitmap" "reader x"
for kind in tga hdr; do
  case $kind in tga) file="$files/pano8k_rle.tga" ;; hdr) file="$files/pano8k.hdr" ;; esac
  ratios=() peaks=()
  for run in $(seq "$runs"); do
    read -r ours rss < <(measure "$orbel" --convert "$file" "$out/out.bmp")
    read -r peer _ < <(measure "$stb" "$file")
    "$peak" "$file" >"$out/peak"
    read -r before after <"$out/peak"
    read -r alone _ < <(measure "$peak" "$file")
    ratio=$(awk -v a="$ours" -v b="$peer" 'BEGIN { print a / b }')
    times=$(awk -v a="$rss" -v b="$bitmap_kib" 'BEGIN { print a / b }')
    reader=$(awk -v a="$after" -v s="$before" -v b="$bitmap_kib" 'BEGIN { print (a - s) / b }')
    printf '%-4s %-4s %9.2f %9.2f %7.2f %9.2f %7.2f %10d %9.2f %9.2f\n' "$kind" "$run" "$ours" "$peer" "$ratio" \
      "$alone" "$(awk -v a="$alone" -v b="$peer" 'BEGIN { print a / b }')" "$((rss / 1024))" "$times" "$reader"
    ratios+=("$ratio") peaks+=("$times")
  done
  lo=$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)
  hi=$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)
  plo=$(printf '%s\n' "${peaks[@]}" | sort -g | head -1)
  phi=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -1)
  printf '%s: convert / stb decode %.2f..%.2f (goal <= 0.8); whole-process peak %.2f..%.2f x the bitmap (goal <= 1.3)\n' \
    "$kind" "$lo" "$hi" "$plo" "$phi"
done
echo "'read s': a process that only loads the file (LoadFromFileEx), against the same stb time;"
echo "'reader x': that load's peak growth, in bitmaps. The rest of the convert's time and peak is the BMP writer's."
