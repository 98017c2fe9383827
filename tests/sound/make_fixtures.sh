#!/usr/bin/env bash
# Makes the sound fixtures: tones in every format the decoders read, a tiny
# tracker module, and damaged files.  make_fixtures.sh OUTDIR FIXTURE_TOOL
set -euo pipefail
out="$1"
tool="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$out"
cd "$out"

tone() { # name rate channels bits encoding seconds
  sox -n -r "$2" -c "$3" -b "$4" -e "$5" "$1" synth "$6" sine 440 vol 0.5
}
tone mono16.wav 44100 1 16 signed-integer 0.5
tone stereo16.wav 22050 2 16 signed-integer 0.25
tone mono8.wav 8000 1 8 unsigned-integer 1
tone stereo24.wav 48000 2 24 signed-integer 0.5
tone mono32f.wav 44100 1 32 floating-point 0.5
tone mono64f.wav 44100 1 64 floating-point 0.5
tone stereo16.aiff 44100 2 16 signed-integer 0.5
cp stereo16.aiff stereo16.aif
tone mono16.flac 44100 1 16 signed-integer 0.5
tone mono8.au 11025 1 8 signed-integer 0.5
tone long.wav 44100 1 16 signed-integer 3
tone a440.wav 44100 1 16 signed-integer 1
sox -n -r 44100 -c 1 -b 16 b880.wav synth 1 sine 880 vol 0.5
sox a440.wav b880.wav twotone.wav
oggenc -Q -o twotone.ogg twotone.wav
oggenc -Q -o stereo.ogg stereo16.wav
oggenc -Q -o mono.ogg mono16.wav
oggenc -Q -o long.ogg long.wav
cp mono.ogg UPPER.OGG
"$tool" mono.mp3 44100 1 0.5
# Ten seconds of stereo for the decoding benchmarks.
tone bench.wav 44100 2 16 signed-integer 10
sox bench.wav bench.flac
oggenc -Q -o bench.ogg bench.wav
"$tool" bench.mp3 44100 2 10

python3 "$here/mkmod.py" song.mod
python3 "$here/mkmod.py" loop.mod --jump
cp song.mod song.xm.mod

python3 - <<'PY'
import struct
wav = open("mono16.wav", "rb").read()
# sox writes a plain 44-byte header: fmt at 12, data at 36.
def patch(name, offset, fmt, value, data=wav):
    b = bytearray(data)
    struct.pack_into(fmt, b, offset, value)
    open(name, "wb").write(b)
patch("zero_channels.wav", 22, "<H", 0)
patch("zero_rate.wav", 24, "<I", 0)
patch("huge_data.wav", 40, "<I", 0x7FFFFFF0)
patch("huge_riff.wav", 4, "<I", 0xFFFFFFF0)
open("truncated.wav", "wb").write(wav[:30])
ogg = open("mono.ogg", "rb").read()
open("truncated.ogg", "wb").write(ogg[:200])
open("garbage.ogg", "wb").write(b"OggS" + bytes(range(256)) * 4)
open("garbage.mod", "wb").write(b"\0" * 100)
open("garbage.mp3", "wb").write(b"not an mp3 file at all" * 10)
PY
sox -n -r 44100 -c 4 -b 16 quad.wav synth 0.1 sine 440
touch "$out/.stamp"
