#!/usr/bin/env bash
# Decoding in the confined helper against decoding in the viewer's own
# process, in one run: this tree's orbel against an orbel built from a
# commit that still decoded in-process (BASE, a build folder configured with
# -DORBEL_BENCH=ON). Each pair runs side by side, alternating, RUNS times;
# the medians and their ratio are printed.
#   - open-to-screen of an 8192 x 4096 JPEG (bench_open), and Next to a
#     neighbour decoded ahead as a fraction of a decode;
#   - orbel --convert of 8192 x 4096 PSD, TGA and HDR files to BMP.
#
#   bench/app/helper_vs_inprocess.sh BASE [RUNS] [FILES_DIR]
#
# Needs a display for bench_open (scripts/with-display). Builds this tree in
# build/bench (Release) unless ORBEL_BENCH_BUILD names a configured build.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
base=${1:?usage: helper_vs_inprocess.sh BASE_BUILD [RUNS] [FILES_DIR]}
runs=${2:-5}
files=${3:-/tmp/orbel-bench-8k}
build=${ORBEL_BENCH_BUILD:-"$root/build/bench"}
[ -n "${ORBEL_BENCH_BUILD:-}" ] ||
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBEL_BENCH=ON -DORBEL_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target orbel bench_open >/dev/null
cmake --build "$base" -j2 --target orbel bench_open >/dev/null
. "$(dirname "$0")/files8k.sh"

# bench_open prints its medians of 9 opens; one line each is kept per run.
for run in $(seq "$runs"); do
  for side in base new; do
    dir=$build
    [ $side = base ] && dir=$base
    "$dir/bench/app/bench_open" >"$out/open" 2>/dev/null
    sed -n 's/^open-to-screen \([0-9.]*\) ms.*/\1/p' "$out/open" >>"$out/open_$side"
    sed -n 's/.*decoded ahead, click to screen [0-9.]* ms: \([0-9.]*\)x.*/\1/p' "$out/open" >>"$out/next_$side"
  done
done
ob=$(median <"$out/open_base") on=$(median <"$out/open_new")
printf 'open-to-screen, 8K JPEG: in-process %s ms, helper %s ms: %.3fx (goal <= 1.05x)\n' "$ob" "$on" \
  "$(awk -v a="$on" -v b="$ob" 'BEGIN { print a / b }')"
printf 'Next to a neighbour decoded ahead: %s of a decode in-process, %s through the helper (goal <= 0.15)\n' \
  "$(median <"$out/next_base")" "$(median <"$out/next_new")"

for file in "$files/pano8k_rle.psd" "$files/pano8k_rle.tga" "$files/pano8k.hdr"; do
  : >"$out/base" && : >"$out/new"
  for run in $(seq "$runs"); do
    seconds "$base/app/orbel" --convert "$file" "$out/out.bmp" >>"$out/base"
    seconds "$build/app/orbel" --convert "$file" "$out/out.bmp" >>"$out/new"
  done
  b=$(median <"$out/base") n=$(median <"$out/new")
  printf '%s --convert: in-process %.3f s, helper %.3f s: %.3fx (goal <= 1.05x)\n' "$(basename "$file")" "$b" "$n" \
    "$(awk -v a="$n" -v b="$b" 'BEGIN { print a / b }')"
done
