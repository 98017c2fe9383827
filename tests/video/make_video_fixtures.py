#!/usr/bin/env python3
"""Makes the video fixtures with theora_encoder_example (libtheora-bin).

    make_video_fixtures.py OUTDIR [WIDTH HEIGHT FRAMES NAME]

Without size arguments writes the small test videos; with them, one larger
silent video for the benchmarks. Pictures are one grey per frame: frame i has
luma 16 + 10 * (i % 20), so the frame on screen can be read back from any
pixel. The sound (in clip.ogv) is a sine whose pitch changes every half
second (440 Hz, then 660, 880, 1100), so picture and sound can be compared.

  clip.ogv     64x48, 10 fps, 20 frames, 4:2:0, with sound
  silent.ogv   64x48, 10 fps, 20 frames, no sound
  odd.ogv      33x17 picture (frame padded to 48x32 by the encoder), no sound
  mono.ogv     as clip.ogv with its sound mono at 22050 Hz: the whole sound
               track fits in one Ogg page, both its first and its last
"""
import math
import os
import random
import struct
import subprocess
import sys
import wave

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
os.chdir(out)

TONES = [440, 660, 880, 1100]


# Random bytes mapped into the video range 16-235 (fast for large pictures).
NOISE_RANGE = bytes(16 + b * 220 // 256 for b in range(256))


def noise(rng, n, fast):
    if fast:
        return rng.randbytes(n).translate(NOISE_RANGE)
    return bytes(rng.randrange(16, 236) for _ in range(n))


def y4m(name, w, h, frames, fps=10, fast=False):
    rng = random.Random(frames)
    cw, ch = (w + 1) // 2, (h + 1) // 2
    with open(name, "wb") as f:
        f.write(b"YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n" % (w, h, fps))
        for i in range(frames):
            f.write(b"FRAME\n")
            # The top half carries the index; noise below makes each frame
            # take real space, so the stream spans many pages.
            top = h // 2
            f.write(bytes([16 + 10 * (i % 20)]) * (w * top))
            f.write(noise(rng, w * (h - top), fast))
            f.write(bytes([128]) * (cw * ch * 2))


def wav(name, seconds, rate=44100, channels=2):
    with wave.open(name, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        data = bytearray()
        for n in range(int(seconds * rate)):
            f = TONES[min(int(n / rate / 0.5), len(TONES) - 1)]
            v = int(12000 * math.sin(2 * math.pi * f * n / rate))
            data += struct.pack("<" + "h" * channels, *([v] * channels))
        w.writeframes(bytes(data))


def encode(output, *inputs):
    subprocess.run(["theora_encoder_example", "-v", "10", "-a", "4", "-k", "4", "-o", output] + list(inputs),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if len(sys.argv) > 2:
    w, h, frames, name = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    y4m("big.y4m", w, h, frames, fps=30, fast=True)
    encode(name, "big.y4m")
    os.remove("big.y4m")
    sys.exit(0)

y4m("clip.y4m", 64, 48, 20)
wav("clip.wav", 2.0)
encode("clip.ogv", "clip.wav", "clip.y4m")
encode("silent.ogv", "clip.y4m")
wav("mono.wav", 2.0, rate=22050, channels=1)
encode("mono.ogv", "mono.wav", "clip.y4m")
y4m("odd.y4m", 33, 17, 5)
encode("odd.ogv", "odd.y4m")
for f in ("clip.y4m", "clip.wav", "mono.wav", "odd.y4m"):
    os.remove(f)
