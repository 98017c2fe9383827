#!/usr/bin/env python3
"""End-to-end driver for the in-app purchase family: runs the fixture game
(store/main.lua) in the runtime with the catalogue and scripted outcomes of
each scenario in the services configuration, plays the parent and the store
with voze-services, kills the game between purchase and finish, and damages
the store file.

    e2e_store.py --runner "CMD..." --cli PATH SCENARIO
"""

import os
import shutil
import signal
import sqlite3
import stat
import subprocess
import sys
import time

import e2e
from e2e import wait_line

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "store")


def catalogue(purchases=None, vip_seconds=1.5):
    products = {
        "coins_100": {"type": "consumable", "title": "100 coins", "description": "A bag of coins", "price": 0.99},
        "remove_ads": {"type": "non_consumable", "title": "No ads", "price": 2.99},
        "vip_month": {"type": "subscription", "title": "VIP", "price": 1234.5, "subscription_seconds": vip_seconds},
        "gems": {"type": "consumable", "title": "Gems", "price": 5},
    }
    for pid, script in (purchases or {}).items():
        products[pid]["purchase"] = script
    return {"device": {"locale": "fr_FR"}, "store": {"currency": "EUR", "poll_interval_ms": 20, "products": products}}


def tool(e, *words, state=None):
    env = dict(e.env)
    return subprocess.run([e.args.cli, "--dir", state or e.state] + list(words), capture_output=True, text=True,
                          env=env)


def store_file(e, state=None):
    return os.path.join(state or e.state, "store.sqlite")


# --- scenarios --------------------------------------------------------------

def scenario_store_products(e):
    e.config = catalogue()
    e.config["store"]["products_request"] = ["ok", {"outcome": "failed", "message": "offline", "delay_ms": 300}, "ok"]
    out, err = e.run("products")
    e.expect("Products request failed: offline" in err, "log line of the failed request")
    e.expect("int zstore_create_request_products(const char *) - requesting 4 products" in err, "log line format")


def scenario_store_outcomes(e):
    e.config = catalogue({"coins_100": [
        "purchased", "cancelled", {"outcome": "failed", "code": 3, "message": "Payment invalid"},
        {"outcome": "deferred", "answer": "approved", "answer_delay_ms": 200},
        {"outcome": "deferred", "answer": "declined", "answer_delay_frames": 3}]})
    e.config["store"]["restore"] = [{"outcome": "failed", "message": "not signed in"}, "ok"]
    out, err = e.run("outcomes")
    e.expect("Purchase failed: Payment invalid (code 3)" in err, "the store's code is logged")
    e.expect("Restore failed: not signed in" in err, "log line of the failed restore")
    mode = stat.S_IMODE(os.stat(store_file(e)).st_mode)
    e.expect(mode == 0o600, "store.sqlite has mode %o" % mode)
    for name in os.listdir(e.state):
        if name.startswith("store."):
            m = stat.S_IMODE(os.stat(os.path.join(e.state, name)).st_mode)
            e.expect(m & 0o077 == 0, "%s is private (%o)" % (name, m))


def scenario_store_hostile(e):
    # A malformed delay is reported and taken as none.
    e.config = catalogue({"gems": [{"outcome": "deferred", "answer": "approved", "answer_delay_ms": "soon"}]})
    out, err = e.run("hostile")
    e.expect('"store.products.gems.purchase": "answer_delay_ms" must be a whole number' in err,
             "the malformed delay is reported")
    e.config["store"]["can_make_payments"] = False
    out, err = e.run("no_payments")
    e.expect("Payments are not allowed on this device. (code 4)" in err, "log line of the refused payment")
    e.config = catalogue()
    e.config["store"]["available"] = False
    e.run("unavailable")


def scenario_store_tool(e):
    e.config = catalogue({"coins_100": ["deferred", "purchased"]}, vip_seconds=3600)
    e.write_config()
    # A stopped game: the purchase waits for its next start.
    r = tool(e, "store", "grant", "coins_100", "5")
    e.expect(r.returncode == 0, "grant: %s" % r.stderr)
    r = tool(e, "store", "approve")
    e.expect(r.returncode == 3, "nothing to approve yet: %d" % r.returncode)
    r = tool(e, "store", "grant", "nope")
    e.expect(r.returncode == 1 and "not in the catalogue" in r.stderr, "grant of an unknown product: %s" % r.stderr)
    proc = e.start("tool")
    seen = []

    def step(prefix):
        got, line = "", None
        deadline = time.time() + 30
        while time.time() < deadline:
            got = proc.stdout.readline()
            if not got:
                break
            seen.append(got)
            if got.startswith(prefix):
                return got.split()[1]
        e.expect(False, "game printed " + prefix)
        return None

    deferred = step("DEFERRED ")
    r = tool(e, "store", "approve", deferred or "")
    e.expect(r.returncode == 0 and r.stdout.split("\t")[4] == "purchased", "approve: %r %s" % (r.stdout, r.stderr))
    bought = step("BOUGHT ")
    r = tool(e, "store", "refund", "remove_ads")
    e.expect(r.returncode == 0 and "revoked" in r.stdout, "refund: %r %s" % (r.stdout, r.stderr))
    step("SUBSCRIBED ")
    r = tool(e, "store", "expire", "vip_month")
    e.expect(r.returncode == 0, "expire: %s" % r.stderr)
    sys.stdout.write("".join(seen))
    e.finish(proc)
    r = tool(e, "store", "refund", "remove_ads")
    e.expect(r.returncode == 3, "refunded once only: %d" % r.returncode)
    listed = tool(e, "store", "list").stdout.splitlines()
    e.expect(all(line.split("\t")[5] == "finished" for line in listed), "the game finished everything: %r" % listed)


def scenario_store_kill9(e):
    e.config = catalogue()
    proc = e.start("buy_and_hang")
    line = ""
    for _ in range(200):
        line = proc.stdout.readline()
        sys.stdout.write(line)
        if not line or line.startswith("PURCHASED "):
            break
    e.expect(line.startswith("PURCHASED "), "the game bought: %r" % line)
    os.kill(proc.pid, signal.SIGKILL)
    proc.wait()
    e.run("after_kill", extra={"VOZE_TEST_EXPECT": line.split()[1] if line.startswith("PURCHASED ") else ""})


def scenario_store_restore(e):
    e.config = catalogue(vip_seconds=3600)
    e.run("buy_owned")
    # The player's purchases on a new device: the store file copied to
    # another state directory.
    other = os.path.join(e.tmp, "new-device")
    os.makedirs(other)
    for name in os.listdir(e.state):
        if name.startswith("store.sqlite"):
            shutil.copy(os.path.join(e.state, name), os.path.join(other, name))
    e.env["VOZE_SERVICES_DIR"] = other
    e.run("restore_new_device")


def scenario_store_refused_files(e):
    e.config = catalogue()
    os.makedirs(e.state, exist_ok=True)
    path = store_file(e)
    # A file that is not a database, a newer format, another program's database.
    newer = os.path.join(e.tmp, "newer.sqlite")
    db = sqlite3.connect(newer)
    db.execute("PRAGMA application_id=%d" % 0x567A5354)
    db.execute("CREATE TABLE transactions (id INTEGER)")
    db.execute("PRAGMA user_version=99")
    db.commit()
    db.close()
    foreign = os.path.join(e.tmp, "foreign.sqlite")
    db = sqlite3.connect(foreign)
    db.execute("CREATE TABLE notes (text TEXT)")
    db.execute("INSERT INTO notes VALUES ('keep me')")
    db.commit()
    db.close()
    for name, make, reason in [
        ("corrupt", lambda: open(path, "wb").write(b"this is not a database" * 100), "file is not a database"),
        ("newer", lambda: shutil.copy(newer, path), "newer than this runtime's"),
        ("foreign", lambda: shutil.copy(foreign, path), "a database of something else"),
    ]:
        make()
        with open(path, "rb") as f:
            before = f.read()
        out, err = e.run("unavailable")
        e.expect(reason in err, "%s: the reason is logged" % name)
        with open(path, "rb") as f:
            e.expect(f.read() == before, "%s: the file is left as it was" % name)
        r = tool(e, "store", "list")
        e.expect(r.returncode == 1, "%s: the tool refuses it too" % name)
        os.remove(path)


def scenario_store_two_games(e):
    e.config = catalogue()
    flag = os.path.join(e.tmp, "flag")
    first = e.start("hold", extra={"VOZE_TEST_FLAG": flag})
    seen, ready = wait_line(first, "READY")
    e.expect(ready, "first game started")
    second = e.start("second")
    got, refused = wait_line(second, "REFUSED")
    e.expect(refused, "the second game was refused")
    open(flag, "w").close()
    sys.stdout.write(seen + got)
    e.finish(first)
    out, err = e.finish(second)
    e.expect("another running game (process %d)" % first.pid in err, "the second game is told why")


def scenario_store_interactive(e):
    e.config = catalogue()
    e.config["interactive"] = True
    # Purchases: Buy, Cancel, Fail, Ask to Buy; restores: Restore, Cancel, Fail.
    out, err = e.run("interactive", args=["--messagebox", "4,1,2,3,3,1,2"])
    e.expect("Confirm your in-app purchase" in out, "the box is shown")
    e.expect(out.count("Restore purchases") >= 3, "a restore asks too")
    e.expect("Restore failed: The player cancelled the sign-in." in err, "a cancelled sign-in fails the restore")
    e.expect("Restore failed: Cannot connect to iTunes Store" in err, "Fail fails it with the store's message")
    e.expect("2 \u00d7 100 coins for 0,99\u00a0\u20ac" in out, "the box names product, quantity and price: %r" % out)


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.scenarios_of(globals()), GAME))
