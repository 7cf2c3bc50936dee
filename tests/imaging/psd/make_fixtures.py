#!/usr/bin/env python3
"""Writes the PSD/PSB test pictures: most by ImageMagick's convert, as a
user's tools would; the zip and 32-bit float variants, which no Debian tool
writes, by re-encoding ImageMagick's composite with Python's zlib.
Run from this folder; the outputs are committed."""
import struct
import subprocess
import zlib

SRC = "source.png"


def im(args, out):
    if out.endswith(".png"):
        args = args + ["-define", "png:exclude-chunks=date,time"]
    subprocess.run(["convert", SRC] + args + [out], check=True)


def sections(data):
    """Header, the bytes up to the compression code, and the image data."""
    version = struct.unpack(">H", data[4:6])[0]
    p = 26
    p += 4 + struct.unpack(">I", data[p:p + 4])[0]  # colour-mode data
    p += 4 + struct.unpack(">I", data[p:p + 4])[0]  # resources
    if version == 2:
        p += 8 + struct.unpack(">Q", data[p:p + 8])[0]
    else:
        p += 4 + struct.unpack(">I", data[p:p + 4])[0]
    return data[:p], struct.unpack(">H", data[p:p + 2])[0], data[p + 2:]


def unpack_bits(src, n):
    out = bytearray()
    i = 0
    while len(out) < n:
        h = src[i]
        i += 1
        if h < 128:
            out += src[i:i + h + 1]
            i += h + 1
        elif h > 128:
            out += bytes([src[i]]) * (257 - h)
            i += 1
    return bytes(out[:n])


def composite_rows(data):
    """The composite's rows (channel after channel) of an ImageMagick PSD."""
    channels, height, width, depth = struct.unpack(">HIIH", data[12:24])
    head, code, body = sections(data)
    row = (width * depth + 7) // 8
    if code == 0:
        return [body[i * row:(i + 1) * row] for i in range(channels * height)]
    size = 4 if data[5] == 2 else 2  # a large document's counts are 4 bytes
    counts = struct.unpack(">%d%s" % (channels * height, "I" if size == 4 else "H"), body[:size * channels * height])
    p = size * channels * height
    rows = []
    for n in counts:
        rows.append(unpack_bits(body[p:p + n], row))
        p += n
    return rows


def predict(row, depth, width):
    if depth == 16:
        v = struct.unpack(">%dH" % width, row)
        d = [v[0]] + [(v[i] - v[i - 1]) & 0xFFFF for i in range(1, width)]
        return struct.pack(">%dH" % width, *d)
    if depth == 32:  # byte planes, then byte differences over the row
        row = bytes(row[4 * x + k] for k in range(4) for x in range(width))
    return bytes([row[0]] + [(row[i] - row[i - 1]) & 0xFF for i in range(1, len(row))])


def rewrite_zip(src, out, code, per_channel=False):
    data = open(src, "rb").read()
    channels, height, width, depth = struct.unpack(">HIIH", data[12:24])
    head, _, _ = sections(data)
    rows = composite_rows(data)
    if code == 3:
        rows = [predict(r, depth, width) for r in rows]
    if per_channel:  # one stream per channel, as ImageMagick writes layer channels
        body = b"".join(zlib.compress(b"".join(rows[c * height:(c + 1) * height]), 9) for c in range(channels))
    else:
        body = zlib.compress(b"".join(rows), 9)
    open(out, "wb").write(head + struct.pack(">H", code) + body)


def float_psd(src, out, code, gain, colour_mode=b""):
    """32-bit float from a 16-bit composite: v / 65535 x gain for colours,
    v / 65535 for alpha; no layer section. colour_mode: the colour-mode data
    section's bytes."""
    data = open(src, "rb").read()
    channels, height, width, depth = struct.unpack(">HIIH", data[12:24])
    assert depth == 16
    rows = []
    for i, r in enumerate(composite_rows(data)):
        alpha = i // height == 3 or (channels == 2 and i // height == 1)
        v = struct.unpack(">%dH" % width, r)
        rows.append(struct.pack(">%df" % width, *[x / 65535.0 * (1 if alpha else gain) for x in v]))
    head = bytearray(data[:26])
    head[22:24] = struct.pack(">H", 32)
    head += struct.pack(">I", len(colour_mode)) + colour_mode
    head += struct.pack(">II", 0, 0)  # no resources or layers
    if code == 3:
        rows = [predict(r, 32, width) for r in rows]
    body = zlib.compress(b"".join(rows), 9) if code >= 2 else b"".join(rows)
    open(out, "wb").write(bytes(head) + struct.pack(">H", code) + body)


# 9 x 6: colour gradients, a flat band for PackBits runs, partial alpha.
subprocess.run(["convert", "-size", "9x6", "gradient:#ff2000-#0040ff",
                "(", "-size", "9x6", "gradient:#ffffff-#000000", "-rotate", "90", ")",
                "-compose", "multiply", "-composite",
                "-fill", "#80c040", "-draw", "rectangle 0,2 8,2",
                "(", "-size", "6x9", "gradient:#ffffff-#303030", "-rotate", "90", ")",
                "-alpha", "off", "-compose", "copy_opacity", "-composite",
                "-depth", "16", "-define", "png:exclude-chunks=date,time", SRC], check=True)

im(["-alpha", "off", "-depth", "8", "-compress", "RLE"], "rgb8_rle.psd")
im(["-alpha", "off", "-depth", "8", "-compress", "None"], "rgb8_raw.psd")
im(["-depth", "8", "-compress", "RLE"], "rgba8_rle.psd")
im(["-alpha", "off", "-depth", "16", "-compress", "RLE"], "rgb16_rle.psd")
im(["-depth", "16", "-compress", "None"], "rgba16_raw.psd")
im(["-depth", "16", "-compress", "RLE"], "rgba16_rle.psd")
im(["-colorspace", "gray", "-alpha", "off", "-depth", "8"], "grey8.psd")
im(["-colorspace", "gray", "-depth", "8"], "greya8.psd")
im(["-colorspace", "gray", "-depth", "16"], "greya16.psd")
# ImageMagick misreads the alpha of its own grey composites: the same
# picture as PNG is the reference for them.
im(["-colorspace", "gray", "-depth", "8"], "greya8.png")
im(["-colorspace", "gray", "-depth", "16"], "greya16.png")
im(["-alpha", "off", "-colorspace", "cmyk", "-depth", "8"], "cmyk8.psd")
im(["-colorspace", "cmyk", "-depth", "16"], "cmyka16.psd")
im(["-depth", "16", "-compress", "RLE"], "psb:rgba16_rle.psb")
im(["-alpha", "off", "-depth", "8", "-compress", "None"], "psb:rgb8_raw.psb")
im(["-colorspace", "gray", "-depth", "8", "-compress", "RLE"], "psb:greya8_rle.psb")

rewrite_zip("rgb8_rle.psd", "rgb8_zip.psd", 2)
rewrite_zip("rgba8_rle.psd", "rgba8_zippred.psd", 3)
rewrite_zip("rgba16_rle.psd", "rgba16_zippred.psd", 3)
rewrite_zip("greya8.psd", "greya8_zip_per_channel.psd", 2, per_channel=True)
rewrite_zip("rgba16_rle.psb", "rgba16_zippred.psb", 3)
float_psd("rgba16_rle.psd", "rgba32_raw.psd", 0, 4.0)
float_psd("rgba16_rle.psd", "rgba32_zippred.psd", 3, 4.0)
float_psd("greya16.psd", "greya32_zip.psd", 2, 2.0)
# Photoshop writes colour-mode data into 32-bit RGB (112 bytes) and grey
# (74 bytes) documents; only its length matters to a reader of the composite.
float_psd("rgba16_rle.psd", "rgba32_colour_mode_data.psd", 0, 4.0, bytes((7 * i + 1) & 0xFF for i in range(112)))
float_psd("greya16.psd", "greya32_colour_mode_data.psd", 2, 2.0, bytes((5 * i + 3) & 0xFF for i in range(74)))
