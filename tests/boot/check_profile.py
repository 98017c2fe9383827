#!/usr/bin/env python3
"""Checks the trace and the summary of a --profile run of games/profiled.
   check_profile.py TRACE OUTPUT FRAMES"""
import json
import re
import sys

trace_file, output_file, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


with open(trace_file) as f:
    events = json.load(f)  # the file is complete JSON
with open(output_file) as f:
    output = f.read()

spans = [e for e in events if e["ph"] == "X"]
frame_spans = [e for e in spans if e["name"] == "frame"]
check(sorted(e["args"]["frame"] for e in frame_spans) == list(range(1, frames + 1)),
      "one frame span per frame, numbered 1..%d" % frames)

# Every part of the main loop, once per frame and inside its frame.
for part in ("events", "voze.update", "voze.draw", "present", "wait"):
    inside = 0
    for fr in frame_spans:
        inside += sum(1 for e in spans if e["name"] == part and e["tid"] == fr["tid"]
                      and fr["ts"] <= e["ts"] and e["ts"] + e["dur"] <= fr["ts"] + fr["dur"] + 0.002)
    check(inside == frames, "%s: %d spans inside frames, expected %d" % (part, inside, frames))

# The game's spans nest inside voze.update; escaping keeps odd names whole.
check(sum(1 for e in spans if e["name"] == "physics step") == frames, "a 'physics step' span per frame")
check(sum(1 for e in spans if e["name"] == 'a "quoted"\nname') == frames, "the quoted name survives")
check(sum(1 for e in spans if e["name"] == "sum") == 1, "the span of voze.load")
unfinished = [e for e in spans if e["name"] == "never popped"]
check(len(unfinished) == 1 and unfinished[0]["args"].get("unfinished") is True,
      "a span left open ends with its frame, marked unfinished")

main_tid = frame_spans[0]["tid"] if frame_spans else None
workers = [e for e in spans if e["name"] == "worker job"]
check(len(workers) == 3 and all(e["tid"] != main_tid for e in workers), "a worker's spans, on its own track")
names = {e["tid"]: e["args"]["name"] for e in events if e["ph"] == "M" and e["name"] == "thread_name"}
check(names.get(main_tid) == "main" and workers and names.get(workers[0]["tid"], "").startswith("thread"),
      "the tracks are named")

counters = {}
for e in events:
    if e["ph"] == "C":
        counters.setdefault(e["name"], []).append(e["args"]["value"])
for name in ("draw calls", "canvas switches", "texture memory (bytes)", "Lua memory (KB)", "collector cycles"):
    check(len(counters.get(name, [])) == frames, "counter '%s' once per frame" % name)
check(min(counters.get("draw calls", [0])) >= 2, "the game's two rectangles are counted as draw calls")
check(counters.get("enemies") == [2 * i for i in range(1, frames + 1)], "the game's own counter")

instants = [e["name"] for e in events if e["ph"] == "i"]
check("level loaded" in instants, "the game's mark")
check("timer.step outlier" in instants, "the slow frame's timer step is marked as an outlier")

# The summary: the frames run, the percentiles, the worst frame and its cause.
check(re.search(r"^\[profile\] %d frames in [0-9.]+ s; trace in .*$" % frames, output, re.M),
      "summary: the number of frames")
check(re.search(r"^\[profile\] frame time: p50 [0-9.]+ ms, p95 [0-9.]+ ms, p99 [0-9.]+ ms, max [0-9.]+ ms$",
                output, re.M), "summary: the percentiles")
worst = re.search(r"^\[profile\]   frame (\d+): ([0-9.]+) ms, mostly (\S+) \(([0-9.]+) ms\)$", output, re.M)
check(worst and worst.group(1) == "14" and worst.group(3) == "voze.update",
      "summary: frame 14 is the worst, mostly voze.update")
slow = max(frame_spans, key=lambda e: e["dur"])
check(worst and abs(float(worst.group(2)) - slow["dur"] / 1000) < 0.01, "summary: the worst frame's time is the trace's")

for f in failures:
    print("FAIL:", f)
print("profile: %s" % ("ok" if not failures else "%d failures" % len(failures)))
sys.exit(1 if failures else 0)
