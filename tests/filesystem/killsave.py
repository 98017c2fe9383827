#!/usr/bin/env python3
"""The kill test: the fixture game killsave/ rewrites one self-checking save
in a loop and is killed with SIGKILL at a random moment, round after round;
after each kill the save on disk must be a whole save (the old one or a newer
one), never empty or torn, and the next start must have removed the partial
file the kill left. The "limit" scenario runs the game under a file-size limit
smaller than its save: the write fails as a write, the old save stays.

    killsave.py --voze PATH [--rounds N] [--seed S] rewrite|limit
"""

import argparse
import os
import random
import re
import resource
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "killsave")
NAME = "save.dat"


def save(n, size):
    letter = chr(65 + n % 26)
    return ("VOZESAVE %d %d\n" % (n, size) + letter * size + "\nEND %d\n" % n).encode()


def check(data):
    """The number of a whole save, else "empty" or "torn"."""
    if len(data) == 0:
        return "empty"
    m = re.match(rb"VOZESAVE (\d+) (\d+)\n", data)
    if not m or data != save(int(m.group(1)), int(m.group(2))):
        return "torn"
    return int(m.group(1))


class Game:
    def __init__(self, args, env, limit=None):
        def preexec():
            # Python ignores SIGXFSZ and the game would inherit that: give it
            # the default, which ends the process, as any launcher does.
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            if limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        self.proc = subprocess.Popen([args.voze, "--headless", GAME], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, preexec_fn=preexec)

    def line(self, prefix, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            text = self.proc.stdout.readline()
            if text == "":
                break
            if text.startswith(prefix):
                return text.strip()
        self.proc.kill()
        raise SystemExit("no line %r from the game; stderr: %s" % (prefix, self.proc.stderr.read()))


def partials(folder):
    if not os.path.isdir(folder):
        return []
    return [n for n in os.listdir(folder) if n.startswith(".voze-partial-")]


def rewrite(args, env, failures):
    rng = random.Random(args.seed)
    rounds = []
    for size in (4 * 1024 * 1024, 100):
        rounds += [size] * args.rounds
    torn = empty = left = 0
    last = 0
    folder = None
    for i, size in enumerate(rounds + [None]):
        env["VOZE_KILLSAVE_SIZE"] = str(size or 100)
        game = Game(args, env)
        ready = game.line("READY ")
        folder = ready.split(" dir=", 1)[1]
        if i > 0:
            what = ready.split()[1:3]
            if what == ["bad", "missing"] and last == 0:
                pass  # no save was made yet
            elif what[0] != "found" or int(what[1]) < last:
                failures.append("round %d: the game found %s after the kill" % (i, what))
            if ".voze-partial-" in ready:
                failures.append("round %d: a partial file is listed: %s" % (i, ready))
            stale = partials(folder)
            if stale:
                failures.append("round %d: the start left the partial files %s" % (i, stale))
        if size is None:
            game.proc.kill()
            game.proc.wait()
            break
        open(os.path.join(folder, "go"), "w").close()
        last = int(game.line("WRITING ").split()[1])
        time.sleep(rng.uniform(0.0, 0.3 if size > 1000 else 0.1))
        game.proc.send_signal(signal.SIGKILL)
        game.proc.wait()
        os.remove(os.path.join(folder, "go"))
        path = os.path.join(folder, NAME)
        if not os.path.exists(path) and last == 0:
            continue  # killed before the first save: the old state, no save
        with open(path, "rb") as f:
            found = check(f.read())
        left += len(partials(folder))
        if found == "torn":
            torn += 1
        elif found == "empty":
            empty += 1
        elif found < last:
            failures.append("round %d: save %d is older than the one before the kill (%d)" % (i, found, last))
        else:
            last = found
    print("kill test: %d rounds (%d with 4 MiB saves, %d with 100-byte saves), torn %d, empty %d; "
          "%d partial files left by the kills, all removed at the next start"
          % (len(rounds), args.rounds, args.rounds, torn, empty, left))
    if torn or empty:
        failures.append("torn %d, empty %d" % (torn, empty))


def limit(args, env, failures):
    # The first start only tells where the save folder is.
    env["VOZE_KILLSAVE_MODE"] = "limit"
    env["VOZE_KILLSAVE_SIZE"] = str(2 * 1024 * 1024)
    game = Game(args, env)
    folder = game.line("READY ").split(" dir=", 1)[1]
    game.proc.kill()
    game.proc.wait()
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, NAME), "wb") as f:
        f.write(save(5, 100))
    with open(os.path.join(folder, "full.log"), "wb") as f:
        f.write(b"x" * (1024 * 1024))
    open(os.path.join(folder, "go"), "w").close()
    game = Game(args, env, limit=1024 * 1024)
    result = game.line("LIMIT ")
    grown = game.line("APPEND ")
    small = game.line("SMALL ")
    status = game.proc.wait(timeout=30)
    print(result)
    print(grown)
    print(small)
    if status != 0:
        failures.append("the game ended with status %d (SIGXFSZ is %d)" % (status, signal.SIGXFSZ))
    if result != "LIMIT ok=nil err=Data could not be written. kept=5":
        failures.append("the write past the limit: " + result)
    if grown != "APPEND ok=nil err=Data could not be written.":
        failures.append("an append at the limit: " + grown)
    if small != "SMALL ok=true err=nil now=7":
        failures.append("a save within the limit afterwards: " + small)
    if partials(folder):
        failures.append("partial files left: %s" % partials(folder))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--voze", required=True)
    p.add_argument("--rounds", type=int, default=8)
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("scenario", choices=["rewrite", "limit"])
    args = p.parse_args()
    env = dict(os.environ)
    failures = []
    (rewrite if args.scenario == "rewrite" else limit)(args, env, failures)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
