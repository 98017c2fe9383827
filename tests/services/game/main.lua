-- Fixture game for the services bridge: declares the exported functions with
-- ffi.cdef, calls them through ffi.C from the game loop and polls requests
-- once per frame. The scenario comes from VOZE_TEST_SCENARIO; the driver
-- (e2e.py) sets up the state, servers and configuration around it.

local ffi = require("ffi")

ffi.cdef[[
void gx_init_ios(void);
size_t gx_get_current_locale(char *buffer, size_t capacity);
size_t gx_get_device_model(char *buffer, size_t capacity);
size_t gx_get_nsuserdefaults_data(char *buffer, size_t capacity);

bool zcloud_initialize(void);
void zcloud_shutdown(void);
bool zcloud_get_status(void);
void zcloud_do_signin(void);
void zcloud_do_signout(void);
int zcloud_create_request_push_slot(const char *key, int n, const char *text, bool flag);
int zcloud_create_request_delete_file(const char *key);
int zcloud_create_request_sync_slots(const char *keys, const char *legacyKeys);
const char *zcloud_get_cached_file(const char *key);
double zcloud_get_last_sync(void);
int zcloud_get_request_status(int id);
void zcloud_delete_request(int id);

bool zhttps_init_service(void);
int zhttps_create_request_https(const char *unused, const char *url, const char *headers);
int zhttps_get_request_status(int id);
int zhttps_get_https_response_code(int id);
const char *zhttps_get_https_response_headers(int id);
const char *zhttps_get_https_response_data(int id, uint64_t *length);
void zhttps_delete_https_response(int id);
void zhttps_delete_request(int id);
]]

local C = ffi.C
local scenario = os.getenv("VOZE_TEST_SCENARIO") or "device"

local passed, failed = 0, 0
local current = "?"

local function fail(msg)
  failed = failed + 1
  local info = debug.getinfo(3, "l")
  io.stdout:write(string.format("FAIL %s (line %s): %s\n", current, info and info.currentline or "?", msg))
  io.stdout:flush()
end

local function ok(v, msg)
  if v then passed = passed + 1 else fail(msg or "expected a true value") end
end

local function eq(actual, expected, msg)
  if actual == expected then passed = passed + 1 return end
  fail(string.format("%s: expected %q, got %q", msg or "value", tostring(expected), tostring(actual)))
end

local function contains(text, part, msg)
  if text:find(part, 1, true) then passed = passed + 1 return end
  fail(string.format("%s: %q not found in %q", msg or "text", part, text))
end

local sc = require("scenario")
local say, frame = sc.say, sc.frame

-- Polls a request once per frame until it leaves "pending".
local function wait(id, status)
  status = status or C.zcloud_get_request_status
  local deadline = os.time() + 30
  while status(id) == 1 do
    if os.time() > deadline then return "timeout" end
    frame()
  end
  return status(id)
end

local function sleepFrames(seconds)
  local deadline = os.clock() + seconds
  local wall = os.time() + seconds + 1
  while os.clock() < deadline and os.time() < wall do frame() end
end

local function cached(key)
  return ffi.string(C.zcloud_get_cached_file(key))
end

local function fileExists(path)
  local f = io.open(path, "rb")
  if f then f:close() return true end
  return false
end

local scenarios = {}

---------------------------------------------------------------------------
-- Device utilities

scenarios.device = function()
  current = "gx_init_ios"
  C.gx_init_ios()
  ok(true)

  current = "locale and model from the configuration"
  local buf = ffi.new("char[256]")
  local n = C.gx_get_current_locale(buf, 256)
  eq(ffi.string(buf, n), "fr_FR")
  n = C.gx_get_device_model(buf, 256)
  eq(ffi.string(buf, n), "iPhone14,2")

  current = "caller's buffer"
  -- "iPhone14,2" is 10 bytes.
  for _, row in ipairs({
    {cap = 0, ret = 0, bytes = ""},
    {cap = 3, ret = 3, bytes = "iPh"},
    {cap = 10, ret = 10, bytes = "iPhone14,2"},
    {cap = 14, ret = 10, bytes = "iPhone14,2\0\0\0\0"},
  }) do
    local b = ffi.new("char[32]")
    ffi.fill(b, 32, 35) -- '#'
    local r = C.gx_get_device_model(b, row.cap)
    eq(tonumber(r), row.ret, "result for capacity " .. row.cap)
    eq(ffi.string(b, row.cap), row.bytes, "bytes for capacity " .. row.cap)
    eq(b[row.cap], 35, "byte after capacity " .. row.cap)
  end
  eq(tonumber(C.gx_get_device_model(nil, 16)), 0, "null buffer")

  current = "user defaults"
  local big = ffi.new("char[65536]")
  n = C.gx_get_nsuserdefaults_data(big, 65536)
  local xml = ffi.string(big, n)
  contains(xml, "<?xml")
  contains(xml, '<plist version="1.0">')
  contains(xml, "<key>slot_0</key>")
  contains(xml, "<key>level</key>")
  contains(xml, "<key>global_data</key>")
  ok(not xml:find("<key>slot_1</key>", 1, true), "slot_1 holds a string and is left out")
  ok(not xml:find("<key>privacy_policy_token</key>", 1, true), "a number is left out")
  ok(not xml:find("<key>other</key>", 1, true), "keys outside the five are not read")

  current = "user defaults cut by the capacity"
  local small = ffi.new("char[17]")
  small[16] = 35
  eq(tonumber(C.gx_get_nsuserdefaults_data(small, 16)), 16)
  eq(ffi.string(small, 16), xml:sub(1, 16))
  eq(small[16], 35)
end

scenarios.device_empty = function()
  current = "user defaults without any of the keys"
  local big = ffi.new("char[4096]")
  local n = C.gx_get_nsuserdefaults_data(big, 4096)
  local xml = ffi.string(big, n)
  contains(xml, '<plist version="1.0">')
  contains(xml, "<dict")
  ok(not xml:find("<key>", 1, true), "no keys")

  current = "locale from the environment, model from uname"
  local buf = ffi.new("char[64]")
  eq(ffi.string(buf, C.gx_get_current_locale(buf, 64)), "de_DE")
  eq(ffi.string(buf, C.gx_get_device_model(buf, 64)), os.getenv("VOZE_TEST_MACHINE"))
end

---------------------------------------------------------------------------
-- Cloud save slots

scenarios.cloud = function()
  current = "before the start"
  eq(C.zcloud_get_last_sync(), 0.0, "last sync")
  eq(C.zcloud_get_status(), false, "status")
  C.zcloud_do_signin()
  C.zcloud_do_signout()

  current = "start"
  eq(C.zcloud_initialize(), true)
  eq(C.zcloud_get_status(), true)
  ok(C.zcloud_get_last_sync() < -6.2e10, "distant past after the start")

  current = "identifiers across families"
  local first = C.zcloud_create_request_push_slot("s1", 0, "one", false)
  eq(first, 1, "first request after launch")
  local web = C.zhttps_create_request_https("", "http://127.0.0.1:9/", "")
  eq(web, 2, "an https request takes the next number")
  eq(wait(web), 9201, "polled through the cloud family")
  eq(C.zhttps_get_request_status(web), 9201)
  C.zcloud_delete_request(web)
  eq(C.zhttps_get_request_status(web), -1, "deleted through another family")
  eq(wait(first), 0, "push")

  current = "status of unknown requests"
  eq(C.zcloud_get_request_status(0), -1)
  eq(C.zcloud_get_request_status(12345), -1)
  C.zcloud_delete_request(first)
  eq(C.zcloud_get_request_status(first), -1, "after delete")
  C.zcloud_delete_request(first)
  eq(C.zcloud_get_request_status(first), -1, "deleting twice")

  current = "push does not touch the cache"
  eq(cached("s1"), "")

  current = "sync reads exactly the named keys"
  local before = os.time()
  local id = C.zcloud_create_request_sync_slots("s1,,s2,", "")
  eq(wait(id), 0)
  eq(cached("s1"), "one")
  eq(cached("s2"), "", "missing in the store")
  ok(math.abs(C.zcloud_get_last_sync() - before) < 60, "last sync is now")
  eq(cached("1804289383"), "", "entries not named are not read")

  current = "a push keeps the older cached text until a sync"
  eq(wait(C.zcloud_create_request_push_slot("s1", 7, "two", true)), 0)
  eq(cached("s1"), "one")
  eq(wait(C.zcloud_create_request_sync_slots("s1", "")), 0)
  eq(cached("s1"), "two")

  current = "pushes reach the store in call order"
  local ids = {}
  for i = 1, 20 do ids[i] = C.zcloud_create_request_push_slot("order", 0, "v" .. i, false) end
  for i = 1, 20 do eq(wait(ids[i]), 0) end
  eq(wait(C.zcloud_create_request_sync_slots("order", "")), 0)
  eq(cached("order"), "v20")

  current = "delete drops the entry and the cached text"
  id = C.zcloud_create_request_delete_file("s1")
  eq(wait(id), 0)
  eq(cached("s1"), "")
  eq(wait(C.zcloud_create_request_sync_slots("s1", "")), 0)
  eq(cached("s1"), "")

  current = "sync of a key missing from the store drops its cached text"
  eq(wait(C.zcloud_create_request_push_slot("s3", 0, "x", false)), 0)
  eq(wait(C.zcloud_create_request_sync_slots("s3", "")), 0)
  eq(cached("s3"), "x")
  -- Another device deletes it: a store change does not drop the cached text...
  eq(os.execute(os.getenv("VOZE_TEST_CLI") .. " kv delete s3"), 0)
  sleepFrames(0.5)
  eq(cached("s3"), "x")
  -- ...a sync naming it does.
  eq(wait(C.zcloud_create_request_sync_slots("s3", "")), 0)
  eq(cached("s3"), "")

  current = "legacy entries come back as XML property lists"
  eq(wait(C.zcloud_create_request_sync_slots("", "legacy_save,missing_legacy")), 0)
  local xml = cached("legacy_save")
  contains(xml, "<?xml")
  contains(xml, "<key>level</key>")
  eq(cached("missing_legacy"), "")
  eq(wait(C.zcloud_create_request_sync_slots("legacy_save", "")), 0)
  eq(cached("legacy_save"), "", "named as a slot it is not a string")

  current = "texts are stored as they are"
  local tricky = {
    ["a'; DROP TABLE entries; --"] = "x\"y'z",
    ["ключ"] = "значение ✓",
    ["big"] = string.rep("0123456789", 100000),
  }
  local keys = {}
  for k, v in pairs(tricky) do
    keys[#keys + 1] = k
    eq(wait(C.zcloud_create_request_push_slot(k, 0, v, false)), 0)
  end
  eq(wait(C.zcloud_create_request_sync_slots(table.concat(keys, ","), "")), 0)
  for k, v in pairs(tricky) do eq(cached(k), v, k:sub(1, 20)) end

  current = "null texts are refused"
  eq(C.zcloud_create_request_push_slot(nil, 0, "x", false), -1)
  eq(C.zcloud_create_request_push_slot("k", 0, nil, false), -1)
  eq(C.zcloud_create_request_delete_file(nil), -1)
  eq(C.zcloud_create_request_sync_slots(nil, ""), -1)
  eq(C.zcloud_create_request_sync_slots("", nil), -1)
  eq(ffi.string(C.zcloud_get_cached_file(nil)), "")

  current = "after shutdown requests still work"
  C.zcloud_shutdown()
  eq(C.zcloud_get_status(), false)
  eq(wait(C.zcloud_create_request_push_slot("after", 0, "yes", false)), 0)
  eq(wait(C.zcloud_create_request_sync_slots("after", "")), 0)
  eq(cached("after"), "yes")
end

-- Two processes on one store: this one watches, the other pushes.
scenarios.cloud_observer = function()
  current = "another device's push reaches the cache without a sync"
  eq(C.zcloud_initialize(), true)
  say("READY")
  local expected = os.getenv("VOZE_TEST_EXPECT")
  local deadline = os.time() + 20
  while cached("shared") ~= expected and os.time() < deadline do frame() end
  eq(cached("shared"), expected)
  ok(C.zcloud_get_last_sync() > 0, "the change refreshed the cache")
end

scenarios.cloud_pusher = function()
  current = "push from the second device"
  eq(C.zcloud_initialize(), true)
  eq(wait(C.zcloud_create_request_push_slot("shared", 0, os.getenv("VOZE_TEST_EXPECT"), false)), 0)
end

-- Pushes, reports, and keeps running until the driver kills it.
scenarios.cloud_push_and_hang = function()
  current = "push before the crash"
  eq(C.zcloud_initialize(), true)
  eq(wait(C.zcloud_create_request_push_slot("durable", 0, "survives", false)), 0)
  say("PUSHED")
  while true do frame() end
end

scenarios.cloud_read_durable = function()
  current = "the push survived kill -9"
  eq(C.zcloud_initialize(), true)
  eq(wait(C.zcloud_create_request_sync_slots("durable", "")), 0)
  eq(cached("durable"), "survives")
end

scenarios.cloud_unreachable = function()
  current = "no store"
  eq(C.zcloud_initialize(), false, "the start fails")
  eq(C.zcloud_get_status(), false)
  eq(wait(C.zcloud_create_request_push_slot("k", 0, "v", false)), 9301, "push")
  eq(wait(C.zcloud_create_request_sync_slots("k", "")), 9301, "sync")
  eq(wait(C.zcloud_create_request_delete_file("k")), 9301, "delete")
end

scenarios.cloud_no_identity = function()
  current = "no iCloud identity"
  eq(C.zcloud_initialize(), false)
  eq(C.zcloud_get_status(), false)
end

-- The store is locked by someone else for longer than a commit waits.
-- Two games starting together on a fresh state: both wait for the driver's
-- flag, so their starts meet, then start the cloud and push a slot each.
scenarios.cloud_fresh_start = function()
  current = "a start beside another game's"
  local flag = os.getenv("VOZE_TEST_FLAG")
  say("READY")
  while not fileExists(flag) do frame() end
  eq(C.zcloud_initialize(), true, "the start")
  local key = os.getenv("VOZE_TEST_EXPECT")
  eq(wait(C.zcloud_create_request_push_slot(key, 0, "pushed by " .. key, false)), 0, "the first push")
  eq(wait(C.zcloud_create_request_sync_slots(key, "")), 0, "the sync")
  eq(cached(key), "pushed by " .. key)
end

-- Run under a file-size limit smaller than the big slot.
scenarios.cloud_size_limit = function()
  current = "a push beyond the file-size limit"
  eq(C.zcloud_initialize(), true)
  eq(wait(C.zcloud_create_request_push_slot("big", 0, string.rep("x", 4 * 1024 * 1024), false)), 9301, "the big push")
  eq(wait(C.zcloud_create_request_push_slot("small", 0, "fits", false)), 0, "a small push afterwards")
  eq(wait(C.zcloud_create_request_sync_slots("small,big", "")), 0)
  eq(cached("small"), "fits")
  eq(cached("big"), "", "the big slot was not stored")
end

scenarios.cloud_commit_fails = function()
  current = "a failed commit fails the push"
  eq(C.zcloud_initialize(), true)
  say("READY")
  local flag = os.getenv("VOZE_TEST_FLAG")
  while not fileExists(flag) do frame() end
  eq(wait(C.zcloud_create_request_push_slot("k", 0, "v", false)), 9301)
end

---------------------------------------------------------------------------
-- HTTPS

local function fetch(url, headers)
  local id = C.zhttps_create_request_https("GET", url, headers or "")
  ok(id > 0, "request created")
  return id, wait(id, C.zhttps_get_request_status)
end

local function body(id)
  local len = ffi.new("uint64_t[1]", 77)
  local p = C.zhttps_get_https_response_data(id, len)
  return ffi.string(p, len[0]), tonumber(len[0])
end

local function headers(id)
  return ffi.string(C.zhttps_get_https_response_headers(id))
end

scenarios.https = function()
  local base = "https://127.0.0.1:" .. os.getenv("VOZE_TEST_HTTPS_PORT")
  local untrusted = "https://127.0.0.1:" .. os.getenv("VOZE_TEST_UNTRUSTED_PORT")
  local closed = "https://127.0.0.1:" .. os.getenv("VOZE_TEST_CLOSED_PORT")

  current = "a fetch before the start stores nothing"
  local id, status = fetch(base .. "/ok")
  eq(status, 0)
  eq(C.zhttps_get_https_response_code(id), -1)
  eq(headers(id), "")
  local data, len = body(id)
  eq(data, "")
  eq(len, 0, "length of a missing body")
  C.zhttps_delete_request(id)

  eq(C.zhttps_init_service(), true)

  current = "200 with headers and body"
  id, status = fetch(base .. "/ok")
  eq(status, 0)
  eq(C.zhttps_get_https_response_code(id), 200)
  contains(headers(id), "X-Test:yes\n")
  contains(headers(id), "Content-Length:11\n")
  data, len = body(id)
  eq(data, "hello world")
  eq(len, 11)
  ok(C.zhttps_get_https_response_data(id, nil) ~= nil, "null length pointer")
  C.zhttps_delete_request(id)
  eq(C.zhttps_get_request_status(id), -1)
  eq(C.zhttps_get_https_response_code(id), -1, "delete drops the response")

  current = "404 is done with code 404"
  id, status = fetch(base .. "/missing")
  eq(status, 0)
  eq(C.zhttps_get_https_response_code(id), 404)
  eq((body(id)), "not here")
  C.zhttps_delete_request(id)

  current = "request headers"
  id, status = fetch(base .. "/echo",
    "X-A: 1\nX-B:2\nno colon here\nK: a:b\nX-Inj: v\rEvil: 1\n: empty\nx-a: 3")
  eq(status, 0)
  local echo = body(id)
  contains(echo, "x-a=3\n")
  contains(echo, "x-b=2\n")
  contains(echo, "k=a:b\n")
  ok(not echo:find("evil", 1, true), "no header injection")
  ok(not echo:find("x-inj", 1, true), "a value with CR is skipped")
  C.zhttps_delete_request(id)

  current = "redirects are followed"
  id, status = fetch(base .. "/redirect")
  eq(status, 0)
  eq(C.zhttps_get_https_response_code(id), 200)
  eq((body(id)), "hello world")
  contains(headers(id), "X-Test:yes\n")
  ok(not headers(id):find("Location", 1, true), "headers of the final response")
  C.zhttps_delete_request(id)

  current = "no body"
  id, status = fetch(base .. "/empty")
  eq(status, 0)
  eq(C.zhttps_get_https_response_code(id), 204)
  data, len = body(id)
  eq(data, "")
  eq(len, 0)
  C.zhttps_delete_request(id)

  current = "transport failures"
  for _, row in ipairs({
    {url = untrusted .. "/ok?token=untrusted-secret", name = "untrusted certificate"},
    {url = closed .. "/ok", name = "closed port"},
    {url = "http://127.0.0.1:" .. os.getenv("VOZE_TEST_HTTPS_PORT") .. "/ok", name = "plain http"},
    {url = "ftp://127.0.0.1/x", name = "other scheme"},
    {url = base .. "/hang", name = "time-out"},
    {url = base .. "/big", name = "body over the configured limit"},
    {url = base .. "/redirect_http", name = "redirect to plain http"},
    {url = base .. "/redirect_ftp", name = "redirect to another scheme"},
    {url = base .. "/not_http", name = "a reply that is not HTTP"},
    {url = "", name = "empty URL"},
  }) do
    id, status = fetch(row.url)
    eq(status, 9201, row.name)
    eq(C.zhttps_get_https_response_code(id), -1, row.name)
    eq(headers(id), "", row.name)
    C.zhttps_delete_request(id)
  end

  current = "starting again drops stored responses, not requests"
  id, status = fetch(base .. "/ok")
  eq(status, 0)
  eq(C.zhttps_init_service(), true)
  eq(C.zhttps_get_request_status(id), 0)
  eq(C.zhttps_get_https_response_code(id), -1)
  C.zhttps_delete_request(id)

  current = "null texts"
  eq(C.zhttps_create_request_https("GET", nil, ""), -1)
  eq(C.zhttps_create_request_https("GET", base .. "/ok", nil), -1)
  id, status = fetch(base .. "/ok")
  eq(status, 0)
  id = C.zhttps_create_request_https(nil, base .. "/ok", "")
  eq(wait(id, C.zhttps_get_request_status), 0, "the unused first text may be null")

  current = "responses of unknown requests"
  eq(C.zhttps_get_https_response_code(999), -1)
  eq(headers(999), "")
  data, len = body(999)
  eq(data, "")
  eq(len, 0)
end

---------------------------------------------------------------------------

sc.play(scenarios, scenario, function(err)
  failed = failed + 1
  say("FAIL " .. current .. ": error: " .. tostring(err))
end, function()
  say(string.format("%s: %d passed, %d failed", scenario, passed, failed))
  os.exit(failed == 0 and 0 or 1)
end)
