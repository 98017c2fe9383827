#!/usr/bin/env python3
"""An independent model of the xorshift* generator, checked against the
engine's output: rng_dump for the C++ class, rng_dump.lua for the Lua API
(which cannot see the raw values and prints "rand -" in their place).

usage: rng_model.py DUMP_COMMAND...   (the command gets the case arguments appended)
"""
import math
import subprocess
import sys

M = (1 << 64) - 1


def wang_hash(k):
    k = ((~k & M) + (k << 21)) & M
    k ^= k >> 24
    k = (k + (k << 3) + (k << 8)) & M
    k ^= k >> 14
    k = (k + (k << 2) + (k << 4)) & M
    k ^= k >> 28
    k = (k + (k << 31)) & M
    return k


class Model:
    def __init__(self):
        self.normal = None
        self.set_seed(0x0139408DCBBF7A44)

    def set_seed(self, seed):
        self.seed = seed
        self.state = wang_hash(seed)
        if self.state == 0:
            self.state = wang_hash(0)

    def rand(self):
        x = self.state
        x ^= x >> 12
        x ^= (x << 25) & M
        x ^= x >> 27
        self.state = x
        return (x * 0x2545F4914F6CDD1D) & M

    def random(self):
        return float(self.rand()) * 2.0 ** -64

    def random_normal(self):
        if self.normal is not None:
            v, self.normal = self.normal, None
            return v
        u1 = self.random()
        u2 = self.random()
        r = math.sqrt(-2.0 * math.log(1.0 - u1))
        phi = 2.0 * math.pi * (1.0 - u2)
        self.normal = r * math.cos(phi)
        return r * math.sin(phi)


def expected(args):
    m = Model()
    if args[0] == "seed":
        m.set_seed(int(args[1], 16))
    elif args[0] == "state":
        m.state = int(args[1], 16)
    out = ["seed %08x %08x" % (m.seed & 0xFFFFFFFF, m.seed >> 32),
           "state 0x%016x" % m.state]
    out += ["rand %016x" % m.rand() for _ in range(8)]
    out += ["random %r" % m.random() for _ in range(8)]
    out += ["normal %r" % m.random_normal() for _ in range(6)]
    return out


def compare(line_got, line_want):
    kind = line_want.split()[0]
    if kind in ("random", "normal"):
        got = float(line_got.split()[1])
        want = float(line_want.split()[1])
        return line_got.split()[0] == kind and abs(got - want) <= 1e-15 * max(1.0, abs(want))
    if line_got == "rand -":
        return kind == "rand"
    return line_got == line_want


CASES = [
    ["fresh"],
    ["seed", "0"],
    ["seed", "1"],
    ["seed", "0139408dcbbf7a44"],       # the default seed given explicitly
    ["seed", "ffffffffffffffff"],
    ["seed", "00000000deadbeef"],
    ["seed", "1234567800000000"],
    ["state", "0x1"],
    ["state", "0xfedcba9876543210"],
]

# Fixed points the model itself must reproduce.
assert wang_hash(0x0139408DCBBF7A44) == 0x0C2EA4BAB1FA6908
assert wang_hash(0) == 0x77CFA1EEF01BCA90  # what a seed of 0 gives

failures = 0
for case in CASES:
    run = subprocess.run(sys.argv[1:] + case, capture_output=True, text=True)
    got = run.stdout.split("\n")
    want = expected(case)
    if run.returncode != 0:
        print("FAIL %s: exit %d\n%s" % (case, run.returncode, run.stderr))
        failures += 1
        continue
    for i, w in enumerate(want):
        g = got[i] if i < len(got) else "<missing>"
        if not compare(g, w):
            print("FAIL %s line %d: got %r, want %r" % (case, i + 1, g, w))
            failures += 1
            break
print("%d case(s), %d failure(s)" % (len(CASES), failures))
sys.exit(1 if failures else 0)
