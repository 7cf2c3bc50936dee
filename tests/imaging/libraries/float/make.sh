#!/usr/bin/env bash
# Makes the float TIFF fixtures of tLibraryReaders.cpp with the tools HDR
# TIFFs come from (tifffile, OpenImageIO's oiiotool, libtiff's tiffcp,
# libvips; Hugin's are in ../canvas), and the OpenEXR files of the same values
# that they are compared with: oiiotool's copy of each, read by Orbel's
# OpenEXR reader. Needs python3-tifffile, openimageio-tools, libtiff-tools and
# libvips-tools (scripts/setup fixtures). The files are kept in the
# repository; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.tif ./*.exr

# 24 x 16 (16 x 16 tiles: the right ones partly outside): light from 0.01 to
# about 11, one pixel negative and NaN (no light); alpha 0.3 .. 1.
/usr/bin/python3 - <<'PY'
import numpy as np, tifffile
h, w = 16, 24
y, x = np.mgrid[0:h, 0:w].astype(np.float32)
rgb = np.stack([0.02 * x * x + 0.01, 8 * y / h, ((x + y) % 5) * 0.3], -1).astype(np.float32)
rgb[2, 3, :2] = [-1, np.nan]
alpha = (0.3 + 0.7 * x / w)[..., None].astype(np.float32)
planes = lambda a: np.moveaxis(a, -1, 0).copy()
tifffile.imwrite("tifffile_f32_rgb_zip_strips.tif", rgb, photometric="rgb", compression="zlib", rowsperstrip=5)
tifffile.imwrite("tifffile_f32_rgb_planes_tiles.tif", planes(rgb), photometric="rgb", planarconfig="separate",
                 tile=(16, 16), compression="zlib")
tifffile.imwrite("tifffile_f16_rgb.tif", rgb.astype(np.float16), photometric="rgb")
tifffile.imwrite("tifffile_f32_grey.tif", rgb[..., 1], photometric="minisblack")
tifffile.imwrite("tifffile_f32_rgba_unassoc.tif", np.concatenate([rgb, alpha], -1), photometric="rgb",
                 extrasamples=["unassalpha"])
tifffile.imwrite("tifffile_f32_rgba_assoc_planes.tif", planes(np.concatenate([rgb * alpha, alpha], -1)),
                 photometric="rgb", planarconfig="separate", extrasamples=["assocalpha"])
PY
oiio() { oiiotool --nosoftwareattrib "$@"; }
# The references: the same values as OpenEXR (float, or half for the half file).
oiio tifffile_f32_rgb_zip_strips.tif -o ref_f32_rgb.exr
oiio tifffile_f16_rgb.tif -d half -o ref_f16_rgb.exr
oiio tifffile_f32_grey.tif --chnames Y -o ref_f32_grey.exr

# The floating-point predictor, from the tools that write it.
oiio ref_f32_rgb.exr -d float --compression zip --tile 16 16 -o oiio_f32_tiles_zip_predictor.tif
oiio ref_f32_rgb.exr -d float --compression lzw --planarconfig separate -o oiio_f32_planes_lzw_predictor.tif
tiffcp -c zip:3 tifffile_f16_rgb.tif tiffcp_f16_zip_predictor.tif
vips copy tifffile_f32_rgb_zip_strips.tif 'vips_f32_lzw_predictor.tif[compression=lzw,predictor=float]'
