#!/usr/bin/env python3
"""Makes the compressed-texture fixtures.

    make_compressed_fixtures.py OUTDIR

Debian's encoders write the common containers from one picture (16x16, four
8x8 quadrants: red, green, blue, white, so every block is one colour and any
format decodes it within a few steps): ImageMagick (DDS DXT1/DXT5 with
mipmaps), nvcompress (DDS BC1-BC5), etc1tool (PKM ETC1) and astcenc (.astc).
The headers no tool writes (PVR v2 and v3, DDS with the DX10 header, ETC2
PKM, KTX of both byte orders) are written here around blocks made here: solid
DXT1 blocks, and mipmap levels in distinct colours so a level read from the
wrong place shows.

Writes list.txt: one line per fixture, "file format mipmaps width height
colours", colours being the quadrant colours of level 0 and the colour of
every further level as r,g,b,a groups separated by '/' ("-" when the format
cannot be checked by colour here).
"""
import os
import struct
import subprocess
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
os.chdir(out)

RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)
YELLOW, MAGENTA, CYAN, BLACK = (255, 255, 0), (255, 0, 255), (0, 255, 255), (0, 0, 0)
QUADS = [RED, GREEN, BLUE, WHITE]
LEVEL_COLOURS = [YELLOW, MAGENTA, CYAN, BLACK]
lines = []


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def record(name, fmt, mips, w, h, colours, alpha=255):
    text = "/".join("%d,%d,%d,%d" % (c[0], c[1], c[2], alpha) for c in colours) if colours else "-"
    lines.append("%s %s %d %d %d %s" % (name, fmt, mips, w, h, text))


def rgb565(c):
    return ((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3)


def dxt1_block(c):
    v = rgb565(c)
    return struct.pack("<HHI", v, v, 0)


def dxt1_chain():
    """An 8x8 DXT1 image (2x2 blocks of the quadrant colours) and its levels
    4x4, 2x2, 1x1, each one solid block of its own colour."""
    level0 = b"".join(dxt1_block(c) for c in QUADS)  # blocks in row order
    return [(8, 8, level0)] + [(s, s, dxt1_block(c)) for s, c in zip((4, 2, 1), LEVEL_COLOURS)]


def bc7_mode6_block(c):
    """A solid BC7 block in mode 6: every component odd, so the 7-bit
    endpoint and the shared p-bit give it exactly."""
    bits, pos = 0, 0

    def put(value, n):
        nonlocal bits, pos
        bits |= (value & ((1 << n) - 1)) << pos
        pos += n

    put(1 << 6, 7)  # mode 6
    for comp in c + (255,):
        put(comp >> 1, 7)
        put(comp >> 1, 7)
    put(1, 1)  # p-bits
    put(1, 1)
    return bits.to_bytes(16, "little")  # all indices 0: endpoint 0


# The picture the tools encode.
run("convert", "-size", "16x16", "xc:red", "-fill", "lime", "-draw", "rectangle 8,0 15,7",
    "-fill", "blue", "-draw", "rectangle 0,8 7,15", "-fill", "white", "-draw", "rectangle 8,8 15,15",
    "PNG24:quads.png")
run("convert", "quads.png", "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel",
    "PNG32:quads_alpha.png")
run("convert", "-size", "7x7", "xc:red", "PNG24:red7.png")
# nvcompress fills BC4 from the alpha channel: give it the red channel there.
run("convert", "quads.png", "-alpha", "set", "-channel", "A", "-fx", "r", "+channel", "PNG32:red_alpha.png")

# ImageMagick: DXT1 and DXT5 with their full chains (16, 8, 4, 2, 1).
run("convert", "quads.png", "-define", "dds:compression=dxt1", "-define", "dds:mipmaps=4", "im_dxt1.dds")
record("im_dxt1.dds", "DXT1", 5, 16, 16, QUADS)
run("convert", "quads_alpha.png", "-define", "dds:compression=dxt5", "-define", "dds:mipmaps=4", "im_dxt5.dds")
record("im_dxt5.dds", "DXT5", 5, 16, 16, QUADS, alpha=128)

# nvcompress: BC1 to BC5 without mipmaps. BC4 keeps red, BC5 red and green.
for flag, src, name, fmt, cols in (
        ("-bc1", "quads.png", "nv_bc1.dds", "DXT1", QUADS),
        ("-bc2", "quads.png", "nv_bc2.dds", "DXT3", QUADS),
        ("-bc3", "quads.png", "nv_bc3.dds", "DXT5", QUADS),
        ("-bc4", "red_alpha.png", "nv_bc4.dds", "BC4", [(255, 0, 0), (0, 0, 0), (0, 0, 0), (255, 0, 0)]),
        ("-bc5", "quads.png", "nv_bc5.dds", "BC5", [(255, 0, 0), (0, 255, 0), (0, 0, 0), (255, 255, 0)])):
    run("nvcompress", "-nocuda", "-nomips", flag, src, name)
    record(name, fmt, 1, 16, 16, cols)

# etc1tool: PKM version 1 with ETC1. The same blocks are valid ETC2 RGB data,
# wrapped below in a version 2 header.
run("etc1tool", "quads.png", "--encode", "-o", "etc1.pkm")
record("etc1.pkm", "ETC1", 1, 16, 16, QUADS)
etc1 = open("etc1.pkm", "rb").read()
with open("etc2.pkm", "wb") as f:
    f.write(b"PKM 20" + struct.pack(">HHHHH", 1, 16, 16, 16, 16) + etc1[16:])
record("etc2.pkm", "ETC2rgb", 1, 16, 16, QUADS)

# astcenc: 4x4 blocks, and 6x6 blocks over 7x7 pixels (2x2 blocks).
run("astcenc", "-cl", "quads.png", "astc4x4.astc", "4x4", "-fast")
record("astc4x4.astc", "ASTC4x4", 1, 16, 16, QUADS)
run("astcenc", "-cl", "red7.png", "astc6x6.astc", "6x6", "-fast")
record("astc6x6.astc", "ASTC6x6", 1, 7, 7, [RED, RED, RED, RED])

# The headers no tool writes, around the DXT1 chain.
chain = dxt1_chain()
chain_colours = QUADS + LEVEL_COLOURS[:3]
levels = b"".join(d for _, _, d in chain)


def dds_dx10(name, dxgi, w, h, mips, data):
    header = bytearray(148)
    struct.pack_into("<4sIIIIIII", header, 0, b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000, h, w, 0, 0, mips)
    struct.pack_into("<II4s", header, 76, 32, 0x4, b"DX10")
    struct.pack_into("<IIIII", header, 128, dxgi, 3, 0, 1, 0)
    with open(name, "wb") as f:
        f.write(bytes(header) + data)


dds_dx10("dx10_bc1.dds", 71, 8, 8, 4, levels)
record("dx10_bc1.dds", "DXT1", 4, 8, 8, chain_colours)
dds_dx10("dx10_bc7srgb.dds", 99, 4, 4, 1, bc7_mode6_block((255, 127, 1)))
record("dx10_bc7srgb.dds", "BC7", 1, 4, 4, [(255, 127, 1)] * 4)


def pvr3(name, pixel_format, w, h, mips, data, big=False, faces=1, metadata=b""):
    e = ">" if big else "<"
    fmt64 = struct.pack(">Q" if big else "<Q", pixel_format)
    header = struct.pack(e + "II", 0x03525650, 0) + fmt64 + struct.pack(
        e + "IIIIIIIII", 0, 0, h, w, 1, 1, faces, mips, len(metadata))
    with open(name, "wb") as f:
        f.write(header + metadata + data)


pvr3("pvr3_dxt1.pvr", 7, 8, 8, 4, levels, metadata=b"META" + bytes(12))
record("pvr3_dxt1.pvr", "DXT1", 4, 8, 8, chain_colours)
pvr3("pvr3_dxt1_be.pvr", 7, 8, 8, 4, levels, big=True)
record("pvr3_dxt1_be.pvr", "DXT1", 4, 8, 8, chain_colours)
pvr3("pvr3_pvrtc4.pvr", 3, 4, 4, 1, bytes(32))
record("pvr3_pvrtc4.pvr", "PVR1rgba4", 1, 4, 4, None)
# A cube map: six faces of one level each, stored face after face.
pvr3("pvr3_cube.pvr", 7, 4, 4, 1, dxt1_block(RED) * 6, faces=6)


def pvr2(name, w, h, mips, ptype, data, big=False):
    e = ">" if big else "<"
    header = struct.pack(e + "IIIIIIIIIIII", 52, h, w, mips, ptype, len(data), 4, 0, 0, 0, 0, 0)
    tag = b"!RVP" if big else b"PVR!"
    with open(name, "wb") as f:
        f.write(header[:44] + tag + struct.pack(e + "I", 1) + data)


pvr2("pvr2_dxt1.pvr", 8, 8, 4, 0x20, levels)
record("pvr2_dxt1.pvr", "DXT1", 4, 8, 8, chain_colours)
pvr2("pvr2_dxt1_be.pvr", 8, 8, 4, 0x20, levels, big=True)
record("pvr2_dxt1_be.pvr", "DXT1", 4, 8, 8, chain_colours)


def ktx(name, internal, w, h, chain_data, big=False, kv=b""):
    e = ">" if big else "<"
    ident = bytes([0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A])
    header = ident + struct.pack(e + "I", 0x04030201) + struct.pack(
        e + "IIIIIIIIIIII", 0, 1, 0, internal, 0x1907, w, h, 0, 0, 1, len(chain_data), len(kv))
    body = b""
    for d in chain_data:
        body += struct.pack(e + "I", len(d)) + d + bytes((-len(d)) % 4)
    with open(name, "wb") as f:
        f.write(header + kv + body)


ktx("ktx_dxt1.ktx", 0x83F0, 8, 8, [d for _, _, d in chain], kv=bytes(8))
record("ktx_dxt1.ktx", "DXT1", 4, 8, 8, chain_colours)
ktx("ktx_dxt1_be.ktx", 0x83F0, 8, 8, [d for _, _, d in chain], big=True, kv=bytes(8))
record("ktx_dxt1_be.ktx", "DXT1", 4, 8, 8, chain_colours)
ktx("ktx_etc2.ktx", 0x9274, 16, 16, [etc1[16:]])
record("ktx_etc2.ktx", "ETC2rgb", 1, 16, 16, QUADS)

for tmp in ("quads_alpha.png", "red7.png", "red_alpha.png"):
    os.remove(tmp)
with open("list.txt", "w") as f:
    f.write("\n".join(lines) + "\n")
