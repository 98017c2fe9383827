#!/usr/bin/env python3
"""Writes a tiny 4-channel ProTracker module: one square-wave sample playing
for two patterns. With --jump the second pattern ends with a position jump
(Bxx) back to the first, a song that never ends by itself."""
import struct
import sys

out = sys.argv[1]
jump = "--jump" in sys.argv

sample = bytes([64] * 16 + [192] * 16) * 32  # 1024 bytes of a square wave (signed 8-bit)
header = b"voze test".ljust(20, b"\0")
# Sample 1: name, length in words, finetune, volume, loop start, loop length (words)
samples = struct.pack(">22sHBBHH", b"square".ljust(22, b"\0"), len(sample) // 2, 0, 64, 0, len(sample) // 2)
for _ in range(30):
    samples += struct.pack(">22sHBBHH", b"\0" * 22, 0, 0, 0, 0, 1)
orders = bytes([0, 1] + [0] * 126)
song = bytes([2, 127]) + orders + b"M.K."


def note(period, instrument, effect=0, param=0):
    return struct.pack(">BBBB", (instrument & 0xF0) | (period >> 8), period & 0xFF,
                       ((instrument & 0x0F) << 4) | effect, param)


def pattern(last_effect=None):
    rows = []
    for r in range(64):
        chans = [note(428 if r % 16 == 0 else 0, 1 if r % 16 == 0 else 0)] + [note(0, 0)] * 3
        if r == 63 and last_effect:
            chans[1] = note(0, 0, *last_effect)
        rows.append(b"".join(chans))
    return b"".join(rows)


patterns = pattern() + pattern((0xB, 0) if jump else None)
with open(out, "wb") as f:
    f.write(header + samples + song + patterns + sample)
