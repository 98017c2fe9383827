#!/usr/bin/env python3
"""End-to-end driver for the ads, consent, zfb_, Game Center and deep-link
families: runs the fixture game (mobile/main.lua) in the runtime with the
scripted outcomes of each scenario in the services configuration, then checks
the log lines, the files the stand-ins wrote and the voze-services tool.

    e2e_mobile.py --runner "CMD..." --cli PATH SCENARIO
"""

import json
import os
import signal
import socket
import subprocess
import sys
import time

import e2e
from e2e import wait_line

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "mobile")


def tool(e, *words):
    return subprocess.run([e.args.cli, "--dir", e.state] + list(words), capture_output=True, text=True)


def jsonl(e, name):
    path = os.path.join(e.state, name)
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f]


# --- scenarios --------------------------------------------------------------

def ads_config():
    return {"ads": {
        "tracking": ["denied"],
        "start": [{"outcome": "ready", "delay_frames": 3}],
        "load": {
            "rewarded": ["no_fill", "network_error", {"outcome": "error", "message": "Invalid ad unit"},
                         {"outcome": "fill", "delay_frames": 5}],
            "interstitial": ["fill"],
        },
        "show": {
            "rewarded": ["rewarded", "closed_early", {"outcome": "failed", "message": "Presentation broke"},
                         "reward_after_dismiss", "rewarded", "failed",
                         # Still playing when the second show of the same ad fails both, however
                         # late the services thread runs (answers come in the order of their delays).
                         {"outcome": "rewarded", "delay_ms": 2000}],
            "interstitial": [{"outcome": "dismissed", "delay_frames": 4}, {"outcome": "failed", "message": "No window"}],
        },
    }}


def scenario_ads(e):
    e.config = ads_config()
    out, err = e.run("ads")
    for line in ["zadmob_init_service ATT: Denied",
                 "zadmob_init_service, AdMob initialization with ATT complete",
                 "zadmob_cache_video_ad, missing unitid, cannot cache video",
                 "Rewarded ad failed to load with error: Request Error: No ad to show.",
                 "Rewarded ad failed to load with error: The Internet connection appears to be offline.",
                 "Rewarded ad failed to load with error: Invalid ad unit",
                 "ZAdMob didFailToPresentFullScreenContentWithError: Presentation broke",
                 "ZAdMob didFailToPresentFullScreenContentWithError: No window",
                 "ZAdMob: userDidEarnReward",
                 "zadmob_set_service_param:admob_unitid with value:ca-app-pub-3940256099942544/1712485313"]:
        e.expect(line in err, "log line: " + line)


def scenario_ads_wrong_types(e):
    # Values of the wrong type: each is reported once and its default used,
    # so the game plays the same ads as with none of them.
    e.config = ads_config()
    e.config["interactive"] = "no"
    e.config["ads"]["ios_before_14"] = "yes"
    e.config["ads"]["show"]["rewarded"][3] = {"outcome": "reward_after_dismiss", "reward_delay_ms": "soon"}
    e.config["ads"]["load"]["rewarded"][2] = {"outcome": "error", "message": 42}
    out, err = e.run("ads")
    for report in ['"interactive" must be true or false; using false',
                   '"ads.ios_before_14" must be true or false; using false',
                   '"ads.show.rewarded": "reward_delay_ms" must be a whole number',
                   '"ads.load.rewarded": "message" must be text']:
        e.expect(err.count(report) == 1, "reported once: %s" % report)
    e.expect("zadmob_init_service ATT: Denied" in err, "the tracking prompt is asked, as by default")
    e.expect("Rewarded ad failed to load with error: Internal error." in err, "the default message")
    e.expect("ZAdMob: userDidEarnReward" in err, "the late reward arrives after its default delay")


def scenario_ads_start(e):
    # The three starts: with the tracking prompt, under age, before iOS 14.
    for config, extra, lines, absent in [
        ({"ads": {"tracking": "authorized"}}, {}, ["ATT: Authorized", "AdMob initialization with ATT complete"], []),
        ({}, {"VOZE_TEST_UNDERAGE": "true"},
         ["setting underage request configuration", "AdMob initialization without ATT complete, underage."], ["ATT:"]),
        ({}, {"VOZE_TEST_UNDERAGE": "yes"}, ["ATT: Authorized"], ["setting underage"]),
        ({"ads": {"ios_before_14": True}}, {}, ["AdMob initialization without ATT for ios<14"], ["ATT:"]),
    ]:
        # The start completes frames later, so the second call comes before it.
        e.config = dict(config)
        e.config.setdefault("ads", {})["start"] = [{"outcome": "ready", "delay_frames": 2}]
        out, err = e.run("ads_start", extra=extra)
        for line in lines:
            e.expect(line in err, "%s: log line %s" % (config or extra, line))
        for word in absent:
            e.expect(word not in err, "%s: no %s" % (config or extra, word))
        if "ATT: Authorized" in lines:
            e.expect(err.count("ATT: Authorized") == 2, "a second start before the first completed asks again")
        e.expect("service AdMob already initted. skipping" in err, "a start after completion is skipped")


def scenario_consent_then_tracking(e):
    e.config = {"interactive": True, "consent": {"region": "eea"}}
    # Consent: "Consent"; tracking: "Allow"; ads: watch, then close early.
    out, err = e.run("consent_then_tracking", args=["--messagebox", "1,2,2,1"])
    titles = [line[len("[messagebox] "):] for line in out.splitlines() if line.startswith("[messagebox] ")][::3]
    e.expect(titles == ["Consent", "Tracking", "Rewarded ad", "Rewarded ad"], "prompt order: %r" % titles)
    e.expect("zadmob_init_service ATT: Authorized" in err, "the answer reaches the start")


def scenario_consent(e):
    e.config = {"consent": {
        "region": "eea",
        "update": [{"outcome": "error", "message": "offline"}, {"outcome": "ok", "delay_frames": 2}, "ok"],
        "form": [{"outcome": "error", "message": "form broke"}, "do_not_consent"],
        "options": [{"outcome": "error", "message": "no options"}, "ok"],
    }}
    out, err = e.run("consent")
    for line in ["GUMP: failed to get consent status :offline",
                 "GUMP: failed to show consent form : form broke",
                 "GUMP: failed to show consent options : no options",
                 "GUMP: get consent status success",
                 "GUMP: request show consent form success",
                 "GUMP: request show consent options success",
                 "GUMP: must call zgump_create_request_sync_consent_status() before calling this method",
                 "zgump_init_service, service GUMP already initted. skipping"]:
        e.expect(line in err, "log line: " + line)


def firebase_config(values_file):
    return {
        "crashlytics": {"collection_enabled": False},
        "remote_config": {
            "defaults": {"volume": "0.5", "title": "Default"},
            "values_file": values_file,
            "fetch": [{"outcome": "failure", "message": "offline"}, "throttled", "no_fetch",
                      {"outcome": "success", "activate_delay_ms": 300},
                      {"outcome": "success", "values": {"title": "Spring"}}],
        },
        "messaging": {"token": [{"outcome": "token", "token": "SECRET-TOKEN-123", "delay_frames": 3}]},
        "dynamic_links": {"links": {"myapp://x": "https://example.com/level/3"}},
    }


def scenario_firebase(e):
    values = e.file("values.json", json.dumps({"title": "Winter", "level_cap": 40, "hard": True}))
    for debug in ["false", "true"]:
        e.config = firebase_config(values)
        out, err = e.run("firebase", extra={"VOZE_TEST_RC_DEBUG": debug})
        e.expect(err.count("crashlytics collection enabled: 0") == 1, "one start, collection off")
        e.expect("RC sync failed: offline" in err, "fetch failure logged")
        e.expect("RC sync failed: Fetch throttled." in err, "throttled fetch logged")
        e.expect("FCM registration token: (16 characters, not shown)" in err, "token logged masked")
        e.expect("SECRET-TOKEN-123" not in err + out, "the token never appears in the log")
    events = jsonl(e, "analytics.jsonl")
    e.expect([(x["event"], x["params"]) for x in events[:3]] ==
             [("level_start", {"level": "3"}), ("app_open", {}), ("score", {"points": ""})],
             "analytics events: %r" % events)
    crash = jsonl(e, "crashlytics.jsonl")
    e.expect({"collection_enabled": True} in [{k: v for k, v in x.items() if k != "time"} for x in crash],
             "collection switch recorded: %r" % crash)


def scenario_crash(e):
    e.config = {"crashlytics": {"collection_enabled": True}}
    proc = e.start("crash")
    out, err = proc.communicate(timeout=60)
    sys.stdout.write(out + "--- stderr\n" + err)
    e.expect(proc.returncode == -signal.SIGABRT, "the game ends with SIGABRT, got %s" % proc.returncode)
    e.expect("still running" not in out, "log_and_crash does not return")
    e.expect("Terminating app due to uncaught exception 'ZFBALogAndCrash', reason: 'boss fight broke'" in err,
             "crash logged")
    crash = jsonl(e, "crashlytics.jsonl")
    e.expect([x.get("log") for x in crash if "log" in x] == ["boss fight broke"], "crash log line: %r" % crash)
    e.expect([(x["crash"], x["reason"], x["sent"]) for x in crash if "crash" in x] ==
             [("ZFBALogAndCrash", "boss fight broke", True)], "crash recorded: %r" % crash)
    events = jsonl(e, "analytics.jsonl")
    e.expect([x["event"] for x in events] == ["before_crash"], "the event before the crash is on disk")


def scenario_gamecenter(e):
    e.config = {"game_center": {
        "player_id": "G:42",
        "sign_in": [{"outcome": "sign_in_screen", "delay_frames": 2}],
        # A frame's delay keeps the list pending while the game checks the
        # cache; without it the stand-in may finish first on its own thread.
        "load_achievements": [{"outcome": "error", "message": "offline"},
                              {"outcome": "ok", "delay_frames": 1}],
    }}
    out, err = e.run("gamecenter_first", args=["--messagebox", "2"])
    e.expect("[messagebox] Game Center\n[messagebox] Sign in to Game Center as G:42?" in out, "sign-in screen shown")
    e.expect("invalid achievement id " in err, "empty identifier refused")
    e.expect("Error loading achievements: offline" in err, "list failure logged")
    e.expect("[messagebox] Game Center: achievements\n[messagebox] ach.first 100%\nach.second 100%" in out,
             "achievements screen: %r" % out)
    e.expect("[messagebox] Game Center: leaderboard board.main\n[messagebox] -5\n1200" in out, "leaderboard screen")
    listed = tool(e, "gamecenter", "list").stdout
    e.expect(listed == "achievement\tG:42\tach.first\t100\nachievement\tG:42\tach.second\t100\n"
                       "score\tG:42\tboard.main\t-5\nscore\tG:42\tboard.main\t1200\n", "tool lists: %r" % listed)
    e.expect(tool(e, "gamecenter", "list", "--player", "G:7").stdout == "", "another player has nothing")

    e.config = {"game_center": {"player_id": "G:42", "signed_in": True}}
    out, err = e.run("gamecenter_second")
    e.expect("[messagebox]" not in out, "a signed-in player sees no sign-in screen")
    listed = tool(e, "gamecenter", "list").stdout
    e.expect(listed == "score\tG:42\tboard.main\t-5\nscore\tG:42\tboard.main\t1200\n", "reset kept scores: %r" % listed)
    e.expect(tool(e, "gamecenter", "reset").returncode == 0, "tool reset")
    e.expect(tool(e, "gamecenter", "list").stdout == "", "tool reset empties the store")

    for name in ["gamecenter.sqlite", "gamecenter.sqlite-wal", "gamecenter.sqlite-shm"]:
        path = os.path.join(e.state, name)
        if os.path.exists(path):
            e.expect(os.stat(path).st_mode & 0o777 == 0o600, "%s has mode %o" % (name, os.stat(path).st_mode & 0o777))

    # A headless run follows the script's answer; only "interactive" (or no
    # answer at all) asks the message box.
    for answer, interactive, args, signed_in, box in [
        ("sign_in", False, [], True, False),
        ("cancel", False, [], False, False),
        ("cancel", True, ["--messagebox", "2"], True, True),
        (None, False, ["--messagebox", "1"], False, True),
    ]:
        outcome = {"outcome": "sign_in_screen", "delay_frames": 1}
        if answer:
            outcome["answer"] = answer
        e.config = {"interactive": interactive, "game_center": {"sign_in": [outcome]}}
        out, err = e.run("gamecenter_scripted", args=args,
                         extra={"VOZE_TEST_EXPECT": "true" if signed_in else "false"})
        e.expect(("[messagebox] Game Center" in out) == box,
                 "answer %s, interactive %s: message box %s" % (answer, interactive, box))

    e.config = {"game_center": {"sign_in": [{"outcome": "not_signed_in"}]}}
    out, err = e.run("gamecenter_signed_out")
    not_auth = "local player has not been authenticated."
    e.expect("Error submitting achievements: The requested operation could not be completed because " + not_auth in err,
             "unlock failure logged")
    e.expect("Error submitting score of 7 to board.main" in err, "score failure logged")
    e.expect("Error loading achievements: The requested operation could not be completed because " + not_auth in err,
             "list failure logged")


def scenario_deeplink(e):
    e.config = {}
    flag = os.path.join(e.tmp, "started")
    proc = e.start("deeplink", args=["--deep-link", "https://example.com/launch?from=mail"],
                   extra={"VOZE_TEST_FLAG": flag})
    seen = []

    def step(line):
        got, ok = wait_line(proc, line)
        seen.append(got)
        e.expect(ok, "game printed " + line)

    def link(*words, expect=0):
        r = tool(e, *words)
        e.expect(r.returncode == expect, "%s: status %d, expected %d (%s)" % (words, r.returncode, expect, r.stderr))

    # The game listens from its start: before zdeeplink_initialize a link is
    # not taken (3), not "no game" (1). Idle connections on the socket do
    # not hold the others up.
    step("READY before")
    link("open-link", "https://example.com/early", expect=3)
    idle = []
    for _ in range(3):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(os.path.join(e.state, "links.sock"))
        idle.append(s)
    began = time.time()
    link("open-link", "https://example.com/early", expect=3)
    # A game that served connections one by one would wait out the idle
    # ones' 5 s line limit; under that, the margin is for a busy machine.
    e.expect(time.time() - began < 4, "open-link beside idle connections took %.1f s" % (time.time() - began))
    open(flag, "w").close()

    # Sent back to back (within a second unless the machine is very busy;
    # the unit test holds the same-second case exactly).
    step("READY two")
    link("open-link", "https://example.com/a")
    step("GOT https://example.com/a")
    link("open-link", "https://example.com/b")
    step("READY filter")
    link("open-link", "https://example.com/shop/1", expect=3)
    link("open-link", "--activity", "NSUserActivityTypeHandoff", "https://example.com/level/9", expect=3)
    link("open-link", "file:///tmp/game/level/1")
    link("open-link", "https://example.com/level/2")
    step("READY shutdown")
    link("open-link", "https://example.com/after")
    step("READY url")
    link("open-url", "myapp://open/settings")
    sys.stdout.write("".join(seen))
    for s in idle:
        s.close()
    out, err = e.finish(proc)
    e.expect("ZDeepLink : url https://example.com/shop/1 did not match filter /level/" in err, "mismatch logged")
    e.expect("NSUserActivityTypeHandoff" not in err, "a non-web activity logs nothing")
    bad = tool(e, "open-link", "https://example.com/x\nactivity")
    e.expect(bad.returncode == 1, "a link with a line break is refused by the tool")


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.scenarios_of(globals()), GAME))
