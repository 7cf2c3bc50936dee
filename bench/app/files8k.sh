# Sourced by the --convert benches: the 8192 x 4096 PSD, TGA and HDR made
# once into $files, a scratch folder $out, and the helpers median and seconds.
mkdir -p "$files"
src="$files/src8k.png"
[ -s "$src" ] || convert -seed 3 -size 512x256 plasma:fractal -resize '8192x4096!' \
  -region 8192x2048+0+2048 -attenuate 0.15 +noise Gaussian +region "$src"
[ -s "$files/pano8k_rle.tga" ] || convert "$src" -depth 8 -type TrueColor -compress RLE "$files/pano8k_rle.tga"
[ -s "$files/pano8k.hdr" ] || convert "$src" "$files/pano8k.hdr"
[ -s "$files/pano8k_rle.psd" ] || convert "$src" -depth 8 -compress RLE "$files/pano8k_rle.psd"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
