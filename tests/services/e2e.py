#!/usr/bin/env python3
"""End-to-end driver for the services bridge.

Runs the fixture game (game/main.lua) in the runtime, one scenario per call,
with its own state directory, configuration, helper processes and, for the
HTTPS scenario, local TLS servers whose certificate authority is made by
openssl for this run.

    e2e.py --runner "CMD..." --cli PATH SCENARIO

The runner command gets the game directory appended.
"""

import argparse
import http.server
import json
import os
import resource
import shlex
import signal
import socket
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "game")

LEGACY_PLIST = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>level</key><integer>3</integer><key>name</key><string>old save</string></dict></plist>
"""

NUMBER_PLIST = """<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><integer>42</integer></plist>
"""


class Env:
    """One scenario's state directory, configuration and game: each driver
    passes its own fixture game."""

    def __init__(self, args, scenario, game=GAME):
        self.args = args
        self.game = game
        self.tmp = tempfile.mkdtemp(prefix="voze-e2e-%s-" % scenario)
        self.state = os.path.join(self.tmp, "state")
        self.config_path = os.path.join(self.tmp, "config.json")
        self.config = {}
        self.env = dict(os.environ)
        self.env["VOZE_SERVICES_DIR"] = self.state
        self.env["VOZE_SERVICES_CONFIG"] = self.config_path
        self.env["VOZE_TEST_CLI"] = "%s --dir %s" % (shlex.quote(args.cli), shlex.quote(self.state))
        self.failures = 0

    def write_config(self):
        with open(self.config_path, "w") as f:
            json.dump(self.config, f)

    def cli(self, *words, stdin=None):
        subprocess.run([self.args.cli, "--dir", self.state] + list(words), check=True,
                       input=stdin, text=True if stdin is not None else None)

    def file(self, name, text):
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def start(self, scenario, extra=None, file_size_limit=None, args=()):
        """Starts the game on `scenario`; `args` go to the runtime before the game."""
        self.write_config()
        env = dict(self.env)
        env["VOZE_TEST_SCENARIO"] = scenario
        env.update(extra or {})
        cmd = shlex.split(self.args.runner) + list(args) + [self.game]

        def preexec():
            # Python ignores SIGXFSZ and a child inherits that: the game gets
            # the default, as from any launcher.
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            if file_size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        return subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                preexec_fn=preexec)

    def finish(self, proc, timeout=90):
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
            print("TIMEOUT")
            self.failures += 1
        sys.stdout.write(out)
        sys.stdout.write("--- stderr\n" + err)
        if proc.returncode != 0:
            print("game exited with %s" % proc.returncode)
            self.failures += 1
        return out, err

    def run(self, scenario, extra=None, args=()):
        return self.finish(self.start(scenario, extra, args=args))

    def expect(self, cond, what):
        if not cond:
            print("FAIL driver: " + what)
            self.failures += 1


def wait_line(proc, line, timeout=30):
    """Reads the game's output until `line`; returns what was read."""
    seen = []
    deadline = time.time() + timeout
    while time.time() < deadline:
        got = proc.stdout.readline()
        if not got:
            break
        seen.append(got)
        if got.strip() == line:
            return "".join(seen), True
    return "".join(seen), False


# --- scenarios --------------------------------------------------------------

def scenario_device(e):
    e.config = {"device": {"locale": "fr_FR", "model": "iPhone14,2"}}
    legacy = e.file("legacy.plist", LEGACY_PLIST)
    e.cli("defaults", "set", "--plist", "slot_0", legacy)
    e.cli("defaults", "set", "slot_1", "a string, not a dictionary")
    e.cli("defaults", "set", "--plist", "privacy_policy_token", e.file("n.plist", NUMBER_PLIST))
    e.cli("defaults", "set", "--plist", "other", legacy)
    e.file("import.plist", LEGACY_PLIST.replace("<dict><key>level</key>",
                                                "<dict><key>global_data</key><dict><key>level</key>")
           .replace("</dict></plist>", "</dict></dict></plist>"))
    e.cli("defaults", "import", os.path.join(e.tmp, "import.plist"))
    e.run("device")


def scenario_device_empty(e):
    e.env["LANG"] = "de_DE.UTF-8"
    e.env.pop("LC_ALL", None)
    e.env.pop("LC_MESSAGES", None)
    e.env["VOZE_TEST_MACHINE"] = os.uname().machine
    e.run("device_empty")


def scenario_cloud(e):
    e.cli("kv", "set", "--plist", "legacy_save", e.file("legacy.plist", LEGACY_PLIST))
    out, err = e.run("cloud")
    e.expect("HTTPS error: code:-1022 url:http://127.0.0.1:9/" in err, "log line of the refused http request")


def scenario_cloud_two_devices(e):
    e.config = {"cloud": {"poll_interval_ms": 20}}
    observer = e.start("cloud_observer", {"VOZE_TEST_EXPECT": "from the other device"})
    seen, ready = wait_line(observer, "READY")
    e.expect(ready, "observer started")
    pusher = e.start("cloud_pusher", {"VOZE_TEST_EXPECT": "from the other device"})
    e.finish(pusher)
    sys.stdout.write(seen)
    e.finish(observer)
    # The command-line tool is a device too.
    observer = e.start("cloud_observer", {"VOZE_TEST_EXPECT": "from the tool"})
    seen, ready = wait_line(observer, "READY")
    e.expect(ready, "observer started again")
    e.cli("kv", "set", "shared", "from the tool")
    sys.stdout.write(seen)
    e.finish(observer)


def scenario_cloud_fresh_start(e):
    # Two games whose first start meets on a state directory that does not
    # exist yet, several times over.
    for round in range(6):
        subprocess.run(["rm", "-rf", e.state])
        flag = os.path.join(e.tmp, "go")
        if os.path.exists(flag):
            os.remove(flag)
        games = [e.start("cloud_fresh_start", {"VOZE_TEST_FLAG": flag, "VOZE_TEST_EXPECT": "game%d" % i})
                 for i in range(2)]
        for g in games:
            seen, ready = wait_line(g, "READY")
            e.expect(ready, "round %d: a game started" % round)
        open(flag, "w").close()
        for g in games:
            out, err = e.finish(g)
            e.expect("locked" not in err, "round %d: %s" % (round, err))
        for name in ["cloud.sqlite", "cloud.sqlite-wal", "cloud.sqlite-shm"]:
            path = os.path.join(e.state, name)
            if os.path.exists(path):
                e.expect(os.stat(path).st_mode & 0o777 == 0o600, "%s has mode %o" % (name, os.stat(path).st_mode & 0o777))
    # Another device holding the store for less than five seconds makes the
    # start and the first push wait, not fail.
    os.remove(flag)
    game = e.start("cloud_fresh_start", {"VOZE_TEST_FLAG": flag, "VOZE_TEST_EXPECT": "waiting"})
    wait_line(game, "READY")
    db = sqlite3.connect(os.path.join(e.state, "cloud.sqlite"), isolation_level=None)
    db.execute("BEGIN EXCLUSIVE")
    db.execute("INSERT OR REPLACE INTO entries(key, kind, value) VALUES ('other', 0, 'device')")
    started = time.time()
    open(flag, "w").close()
    time.sleep(1.5)
    db.execute("COMMIT")
    db.close()
    out, err = e.finish(game)
    e.expect(time.time() - started >= 1.5, "the game waited for the other device")


def scenario_cloud_size_limit(e):
    # The store exists before the limit applies (the start writes to it).
    e.run("cloud_pusher", {"VOZE_TEST_EXPECT": "before the limit"})
    out, err = e.finish(e.start("cloud_size_limit", file_size_limit=1024 * 1024))
    e.expect("store operation failed" in err, "the failed commit is logged")


def scenario_cloud_kill9(e):
    proc = e.start("cloud_push_and_hang")
    seen, pushed = wait_line(proc, "PUSHED")
    sys.stdout.write(seen)
    e.expect(pushed, "push reported done")
    os.kill(proc.pid, signal.SIGKILL)
    proc.wait()
    e.run("cloud_read_durable")


def scenario_cloud_unreachable(e):
    e.config = {"cloud": {"reachable": False}}
    out, err = e.run("cloud_unreachable")
    e.expect("zcloud_create_request_push_slot(const char *, int, const char *, _Bool)_block_invoke - "
             "could not get default store" in err, "log line of the failed push")


def scenario_cloud_no_identity(e):
    e.config = {"cloud": {"identity": False}}
    out, err = e.run("cloud_no_identity")
    e.expect("_Bool zcloud_initialize() - could not get iCloud ubiquity token. zcloud could not be initialized."
             in err, "log line of the failed start")


def scenario_identity(e):
    # Without VOZE_SERVICES_DIR the state follows the game's save identity.
    del e.env["VOZE_SERVICES_DIR"]
    e.run("cloud_pusher", {"VOZE_TEST_EXPECT": "per game"})
    data = os.environ.get("XDG_DATA_HOME") or os.path.expanduser("~/.local/share")
    path = os.path.join(data, "voze", "services", "services-fixture", "cloud.sqlite")
    e.expect(os.path.exists(path), "the store is in " + path)
    got = subprocess.run([e.args.cli, "--game", "services-fixture", "kv", "get", "shared"],
                         capture_output=True, text=True)
    e.expect(got.stdout == "per game\n", "the tool reads the game's store: %r" % got.stdout)


def scenario_cloud_commit_fails(e):
    flag = os.path.join(e.tmp, "locked")
    proc = e.start("cloud_commit_fails", {"VOZE_TEST_FLAG": flag})
    seen, ready = wait_line(proc, "READY")
    sys.stdout.write(seen)
    e.expect(ready, "game started")
    # Another writer holds the store longer than a commit waits.
    db = sqlite3.connect(os.path.join(e.state, "cloud.sqlite"), isolation_level=None)
    db.execute("BEGIN EXCLUSIVE")
    open(flag, "w").close()
    out, err = e.finish(proc)
    db.execute("ROLLBACK")
    db.close()
    e.expect("store operation failed" in err, "the failed commit is logged")


def scenario_cli(e):
    """The tool on its own: every command, and its errors."""
    def tool(*words, stdin=None):
        return subprocess.run([e.args.cli, "--dir", e.state] + list(words), capture_output=True,
                              text=True, input=stdin)

    legacy = e.file("legacy.plist", LEGACY_PLIST)
    for words, status, out in [
        (("kv", "set", "a", "first"), 0, ""),
        (("kv", "set", "a", "second"), 0, ""),
        (("kv", "get", "a"), 0, "second\n"),
        (("kv", "set", "--plist", "old", legacy), 0, ""),
        (("kv", "list"), 0, "string\ta\nplist\told\n"),
        (("kv", "delete", "a"), 0, ""),
        (("kv", "get", "a"), 1, ""),
        (("kv", "set", "--plist", "bad", e.file("bad.plist", "not a plist")), 1, ""),
        (("kv", "set", "--plist", "bad", os.path.join(e.tmp, "missing.plist")), 1, ""),
        (("defaults", "set", "slot_2", "text"), 0, ""),
        (("defaults", "get", "slot_2"), 0, None),
        (("defaults", "delete", "slot_2"), 0, ""),
        (("defaults", "get", "slot_2"), 1, ""),
        (("defaults", "import", legacy), 0, ""),
        (("defaults", "get", "name"), 0, None),
        (("defaults", "import", e.file("s.plist", NUMBER_PLIST)), 1, ""),
        (("kv",), 2, ""),
        (("frobnicate",), 2, ""),
    ]:
        got = tool(*words)
        e.expect(got.returncode == status, "%s: status %d, expected %d (%s)"
                 % (" ".join(words), got.returncode, status, got.stderr.strip()))
        if out is not None:
            e.expect(got.stdout == out, "%s: output %r, expected %r" % (" ".join(words), got.stdout, out))
    got = tool("kv", "get", "old")
    e.expect("<key>level</key>" in got.stdout, "a legacy entry reads as XML")
    got = tool("defaults", "get", "name")
    e.expect("<string>old save</string>" in got.stdout, "imported keys are merged: %r" % got.stdout)
    got = tool("kv", "set", "--plist", "piped", "-", stdin=LEGACY_PLIST)
    e.expect(got.returncode == 0 and "<key>name</key>" in tool("kv", "get", "piped").stdout, "plist from stdin")
    # A damaged store is refused, not rewritten.
    with open(os.path.join(e.state, "cloud.sqlite"), "wb") as f:
        f.write(b"x" * 4096)
    got = tool("kv", "list")
    e.expect(got.returncode == 1 and "file is not a database" in got.stderr,
             "damaged store: %r" % got.stderr)
    with open(os.path.join(e.state, "cloud.sqlite"), "rb") as f:
        e.expect(f.read() == b"x" * 4096, "the damaged file is left as it was")


# --- HTTPS -------------------------------------------------------------------

def openssl(*args, cwd):
    subprocess.run(["openssl"] + list(args), cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(d):
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
            "-days", "2", "-subj", "/CN=Voze Test CA", cwd=d)
    with open(os.path.join(d, "san.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=127.0.0.1", cwd=d)
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "san.ext", cwd=d)
    # Signed by nobody the runtime trusts.
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "rogue.key", "-out", "rogue.pem",
            "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", cwd=d)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, code, body=b"", headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        if code != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/ok":
            self.send(200, b"hello world", [("X-Test", "yes"), ("Content-Type", "text/plain")])
        elif path == "/missing":
            self.send(404, b"not here")
        elif path == "/echo":
            text = "".join("%s=%s\n" % (k.lower(), v) for k, v in self.headers.items())
            self.send(200, text.encode())
        elif path == "/redirect":
            self.send(302, b"", [("Location", "/ok")])
        elif path == "/big":
            self.send(200, b"x" * 5000)
        elif path == "/redirect_http":
            self.send(302, b"", [("Location", "http://127.0.0.1:%d/ok" % self.server.server_address[1])])
        elif path == "/redirect_ftp":
            self.send(302, b"", [("Location", "ftp://127.0.0.1/ok")])
        elif path == "/not_http":
            # No status line: a server that does not speak HTTP.
            self.wfile.write(b"220 welcome to something else\r\n")
            self.close_connection = True
        elif path == "/empty":
            self.send(204)
        elif path == "/hang":
            time.sleep(5)
            self.send(200, b"late")
        else:
            self.send(500, b"unexpected path")


def serve(certfile, keyfile):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(certfile, keyfile)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def scenario_https(e):
    make_certificates(e.tmp)
    good = serve(os.path.join(e.tmp, "server.pem"), os.path.join(e.tmp, "server.key"))
    rogue = serve(os.path.join(e.tmp, "rogue.pem"), os.path.join(e.tmp, "rogue.key"))
    e.config = {"https": {"ca_file": os.path.join(e.tmp, "ca.pem"), "timeout_seconds": 2,
                          "max_body_bytes": 1000}}
    port = good.server_address[1]
    out, err = e.run("https", {
        "VOZE_TEST_HTTPS_PORT": str(port),
        "VOZE_TEST_UNTRUSTED_PORT": str(rogue.server_address[1]),
        "VOZE_TEST_CLOSED_PORT": str(closed_port()),
    })
    e.expect("HTTPS error: code:-1202 url:https://127.0.0.1:%d/ok\n" % rogue.server_address[1] in err,
             "untrusted certificate logged as -1202 without the query")
    e.expect("untrusted-secret" not in err, "query strings stay out of the log")
    e.expect("HTTPS error: code:-1004 url:" in err, "closed port logged as -1004")
    e.expect("HTTPS error: code:-1022 url:http://127.0.0.1:%d/ok" % port in err, "plain http refused")
    e.expect("HTTPS error: code:-1002 url:ftp://" in err, "other schemes refused")
    e.expect("HTTPS error: code:-1001 url:" in err, "time-out logged as -1001")
    e.expect("HTTPS error: code:-1103 url:https://127.0.0.1:%d/big" % port in err, "body limit")
    for path, code, what in [("redirect_http", -1022, "no redirect to plain http"),
                             ("redirect_ftp", -1002, "no redirect to another scheme"),
                             ("not_http", -1011, "a reply that is not HTTP")]:
        e.expect("HTTPS error: code:%d url:https://127.0.0.1:%d/%s\n" % (code, port, path) in err, what)
    good.shutdown()
    rogue.shutdown()


def scenarios_of(names):
    """The scenario_* functions of a driver's module, by scenario name."""
    return {name[len("scenario_"):]: fn for name, fn in names.items() if name.startswith("scenario_")}


def main(scenarios, game=GAME):
    """Runs the scenario named on the command line in a fresh Env; the exit
    status is 1 when any check of the driver or the game failed."""
    p = argparse.ArgumentParser()
    p.add_argument("--runner", required=True)
    p.add_argument("--cli", required=True)
    p.add_argument("scenario", choices=sorted(scenarios))
    args = p.parse_args()
    e = Env(args, args.scenario, game)
    scenarios[args.scenario](e)
    subprocess.run(["rm", "-rf", e.tmp])
    if e.failures:
        print("%s: %d driver failures" % (args.scenario, e.failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(scenarios_of(globals())))
