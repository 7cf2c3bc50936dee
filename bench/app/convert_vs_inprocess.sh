#!/usr/bin/env bash
# orbel --convert through its confined decoder helper against the same
# readers and writers in one process (bench_convert_inprocess, built from
# this tree), side by side, alternating, RUNS times; medians and their ratio
# (goal <= 1.05x). The 8192 x 4096 PSD, TGA and HDR are made once.
#   bench/app/convert_vs_inprocess.sh BUILD [RUNS] [FILES_DIR]
# BUILD: a build folder configured with -DORBEL_BENCH=ON.
set -euo pipefail
build=${1:?usage: convert_vs_inprocess.sh BUILD [RUNS] [FILES_DIR]}
runs=${2:-7}
files=${3:-/tmp/orbel-bench-8k}
cmake --build "$build" -j2 --target orbel bench_convert_inprocess >/dev/null
. "$(dirname "$0")/files8k.sh"
for file in "$files/pano8k_rle.psd" "$files/pano8k_rle.tga" "$files/pano8k.hdr"; do
  : >"$out/base" && : >"$out/new"
  for run in $(seq "$runs"); do
    seconds "$build/bench/app/bench_convert_inprocess" "$file" "$out/out.bmp" >>"$out/base"
    seconds "$build/app/orbel" --convert "$file" "$out/out.bmp" >>"$out/new"
  done
  b=$(median <"$out/base") n=$(median <"$out/new")
  printf '%s --convert: in-process %.3f s, helper %.3f s: %.3fx (goal <= 1.05x)\n' "$(basename "$file")" "$b" "$n" \
    "$(awk -v a="$n" -v b="$b" 'BEGIN { print a / b }')"
done
