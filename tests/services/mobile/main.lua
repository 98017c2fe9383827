-- Fixture game for the ads, consent, zfb_, Game Center and deep-link
-- families: calls them through ffi.C from the game loop and polls their
-- requests once per frame. The scenario comes from VOZE_TEST_SCENARIO; the
-- driver (e2e_mobile.py) writes the scripted outcomes of the desktop
-- stand-ins into the services configuration and checks logs and files.

local ffi = require("ffi")
local t = require("vtest")

ffi.cdef[[
void zadmob_set_service_param(const char *key, const char *value);
bool zadmob_init_service(void);
void zadmob_cache_video_ad(const char *format);
bool zadmob_has_video_ad(const char *format);
int zadmob_create_request_show_video_ad(const char *format);
int zadmob_get_request_status(int id);
void zadmob_delete_request(int id);

void zgump_set_service_param(const char *key, const char *value);
bool zgump_init_service(void);
int zgump_get_consent_status(void);
int zgump_create_request_sync_consent_status(void);
int zgump_create_request_show_consent_form(void);
int zgump_create_request_show_consent_options(void);
void zgump_reset_consent_status(void);
void zgump_add_consent_test_device(const char *id);
void zgump_add_consent_test_geography(const char *name);
int zgump_get_request_status(int id);
void zgump_delete_request(int id);

bool zfb_initialize(void);
void zfb_set_service_param(const char *key, const char *value);
int zfb_get_request_status(int id);
void zfb_delete_request(int id);
void zfb_cr_set_collection(bool enabled);
bool zfb_a_init_service(void);
void zfb_a_log_analytics_event(const char *name, const char *parameterName, const char *parameterValue);
void zfb_a_log_and_crash(const char *message);
bool zfb_dl_init_service(void);
bool zfb_dl_check_link(const char *url);
const char *zfb_dl_get_deep_link(void);
bool zfb_m_init_service(void);
const char *zfb_m_get_messaging_token(void);
bool zfb_rc_init_service(void);
int zfb_rc_create_request_sync_remote_config(void);
const char *zfb_rc_get_remote_config_keys(void);
const char *zfb_rc_get_remote_config_string(const char *key);

bool gkw_initialize(void);
void gkw_shutdown(void);
bool gkw_get_status(void);
bool gkw_ach_unlock(const char *id);
bool gkw_ach_reset_all(void);
int gkw_create_request_ach_sync(void);
const char *gkw_ach_get_cached(void);
void gkw_ach_show(void);
void gkw_lb_submit_score(const char *id, int score);
void gkw_lb_show_board(const char *id);
int gkw_get_request_status(int id);
void gkw_delete_request(int id);

bool zdeeplink_initialize(void);
void zdeeplink_shutdown(void);
bool zdeeplink_get_status(void);
void zdeeplink_set_url_filter(const char *text);
const char *zdeeplink_get_deep_link(void);
int zdeeplink_get_deep_link_epoch(void);
double zdeeplink_get_deep_link_time(void);

int zcloud_get_request_status(int id);
]]

local C = ffi.C
local scenario = os.getenv("VOZE_TEST_SCENARIO") or "ads"

local sc = require("scenario")
local say, frame, frames = sc.say, sc.frame, sc.frames

-- Polls a request once per frame until it leaves "pending"; returns the
-- final status and the number of frames it took.
local function wait(id, status)
  status = status or C.zadmob_get_request_status
  local deadline = os.time() + 30
  local n = 0
  while status(id) == 1 do
    if os.time() > deadline then return "timeout", n end
    frame()
    n = n + 1
  end
  return status(id), n
end

-- Polls fn once per frame until it returns a true value; the frames taken.
local function until_(fn)
  local deadline = os.time() + 30
  local n = 0
  while not fn() do
    if os.time() > deadline then error("timed out waiting", 2) end
    frame()
    n = n + 1
  end
  return n
end

local function str(p)
  if p == nil then return nil end
  return ffi.string(p)
end

local scenarios = {}

---------------------------------------------------------------------------
-- Ads

-- The start, with or without the tracking prompt (the driver reads the log).
scenarios.ads_start = function()
  local underage = os.getenv("VOZE_TEST_UNDERAGE")
  if underage then C.zadmob_set_service_param("underage", underage) end
  C.zadmob_set_service_param("admob_unitid", "ca-app-pub-3940256099942544/1712485313")
  t.case("start twice before it completes runs it twice", function()
    t.eq(C.zadmob_init_service(), true)
    t.eq(C.zadmob_init_service(), true)
  end)
  t.case("started: an ad can be cached", function()
    until_(function()
      C.zadmob_cache_video_ad("rewarded")
      frames(2)
      return C.zadmob_has_video_ad("rewarded")
    end)
    t.eq(C.zadmob_init_service(), true, "a third start is skipped")
  end)
end

scenarios.ads = function()
  t.case("before the start", function()
    C.zadmob_cache_video_ad("rewarded")
    t.eq(C.zadmob_has_video_ad("rewarded"), false)
    t.eq(C.zadmob_create_request_show_video_ad("rewarded"), -1)
    t.eq(C.zadmob_init_service(), true)
    -- The start completes a few frames later: caching now does nothing.
    -- The cases below need it complete, and nothing tells the game when it
    -- is: it comes 3 frames after the tracking answer, both from the
    -- services thread, so the wait leaves a busy machine's thread room.
    C.zadmob_cache_video_ad("rewarded")
    frames(60)
    t.eq(C.zadmob_has_video_ad("rewarded"), false)
  end)

  t.case("no unit identifier: nothing is loaded", function()
    C.zadmob_cache_video_ad("rewarded")
    frames(3)
    t.eq(C.zadmob_has_video_ad("rewarded"), false)
    t.eq(C.zadmob_create_request_show_video_ad("rewarded"), -1, "no ad held")
  end)

  C.zadmob_set_service_param("admob_unitid", "ca-app-pub-3940256099942544/1712485313")

  t.each("failed loads leave no ad", {
    {name = "no fill"}, {name = "network error"}, {name = "service error"},
  }, function()
    C.zadmob_cache_video_ad("rewarded")
    frames(3)
    t.eq(C.zadmob_has_video_ad("rewarded"), false)
  end)

  t.case("a load with a delay in frames", function()
    C.zadmob_cache_video_ad("rewarded")
    local n = until_(function() return C.zadmob_has_video_ad("rewarded") end)
    t.ok(n >= 5, "ready after 5 frames, was " .. n)
  end)

  t.each("format names", {
    {format = "interstitial", held = false},
    {format = "Interstitial", held = true},
    {format = "", held = true},
    {format = "video", held = true},
  }, function(row)
    t.eq(C.zadmob_has_video_ad(row.format), row.held, row.format)
  end)

  local function show(format)
    if not C.zadmob_has_video_ad(format) then
      C.zadmob_cache_video_ad(format)
      until_(function() return C.zadmob_has_video_ad(format) end)
    end
    local id = C.zadmob_create_request_show_video_ad(format)
    t.ok(id > 0, "show request made")
    return id
  end

  -- A watched ad earns its reward while it is still on screen: the request
  -- is done before the dismissal drops the ad, which may come frames later.
  local function dismissed(format)
    until_(function() return not C.zadmob_has_video_ad(format) end)
  end

  -- Every other outcome drops the ad before it ends the request.
  t.each("rewarded outcomes", {
    {name = "watched", status = 0, reward_first = true},
    {name = "closed early", status = 9702},
    {name = "failed to present", status = 9501},
    {name = "reward after the dismissal", status = 0},
  }, function(row)
    local id = show("rewarded")
    t.eq(wait(id), row.status)
    if row.reward_first then dismissed("rewarded") end
    t.eq(C.zadmob_has_video_ad("rewarded"), false, "the shown ad is gone")
    C.zadmob_delete_request(id)
    t.eq(C.zadmob_get_request_status(id), -1)
  end)

  t.case("a failure does not take back a reward not yet read", function()
    local watched = show("rewarded")
    t.eq(wait(watched), 0)
    dismissed("rewarded")
    local failing = show("rewarded")
    t.eq(wait(failing), 9501)
    t.eq(C.zadmob_get_request_status(watched), 0)
    C.zadmob_delete_request(watched)
    C.zadmob_delete_request(failing)
  end)

  t.case("two shows of one ad: the second presentation fails both", function()
    local first = show("rewarded")
    local second = C.zadmob_create_request_show_video_ad("rewarded")
    t.eq(second, first + 1)
    t.eq(wait(first), 9501)
    t.eq(C.zadmob_get_request_status(second), 9501)
    -- Polled through another family's status function: the same answer.
    t.eq(C.zcloud_get_request_status(second), 9501)
    C.zadmob_delete_request(first)
    C.zadmob_delete_request(second)
  end)

  t.case("an interstitial ends with its dismissal", function()
    local id = show("interstitial")
    t.eq(C.zadmob_get_request_status(id), 1, "pending when made")
    local status, n = wait(id)
    t.eq(status, 0)
    t.ok(n >= 4, "pending while it plays, " .. n .. " frames")
    t.eq(C.zadmob_has_video_ad("interstitial"), false)
    C.zadmob_delete_request(id)
  end)

  t.case("an interstitial that fails to present", function()
    local id = show("interstitial")
    t.eq(wait(id), 9503)
    C.zadmob_delete_request(id)
  end)
end

-- Interactive mode: the consent form, then the tracking prompt, then the ad,
-- answered by --messagebox.
scenarios.consent_then_tracking = function()
  t.case("consent form first", function()
    C.zgump_init_service()
    t.eq(wait(C.zgump_create_request_sync_consent_status(), C.zgump_get_request_status), 0)
    t.eq(C.zgump_get_consent_status(), 2)
    t.eq(wait(C.zgump_create_request_show_consent_form(), C.zgump_get_request_status), 0)
    t.eq(C.zgump_get_consent_status(), 3)
  end)
  t.case("then the tracking prompt and the ad", function()
    C.zadmob_set_service_param("admob_unitid", "unit")
    C.zadmob_init_service()
    until_(function()
      C.zadmob_cache_video_ad("rewarded")
      frame()
      return C.zadmob_has_video_ad("rewarded")
    end)
    t.eq(wait(C.zadmob_create_request_show_video_ad("rewarded")), 0, "watched to the end")
    C.zadmob_cache_video_ad("rewarded")
    until_(function() return C.zadmob_has_video_ad("rewarded") end)
    t.eq(wait(C.zadmob_create_request_show_video_ad("rewarded")), 9702, "closed early")
  end)
end

---------------------------------------------------------------------------
-- Consent

scenarios.consent = function()
  local status = C.zgump_get_request_status
  t.case("before the start", function()
    C.zgump_add_consent_test_geography("not_eea") -- dropped: not started
    C.zgump_add_consent_test_device("dropped")
    t.eq(C.zgump_get_consent_status(), -1)
    t.eq(C.zgump_init_service(), true)
    t.eq(C.zgump_init_service(), true)
    t.eq(C.zgump_get_consent_status(), 0)
    t.eq(C.zgump_create_request_show_consent_form(), -1, "the form needs a refresh first")
  end)

  t.case("a refresh that fails, then one that succeeds", function()
    t.eq(wait(C.zgump_create_request_sync_consent_status(), status), 9801)
    local id = C.zgump_create_request_sync_consent_status()
    local s, n = wait(id, status)
    t.eq(s, 0)
    t.ok(n >= 2, "delayed by 2 frames, took " .. n)
    t.eq(C.zgump_get_consent_status(), 2, "required: the test geography set before the start was dropped")
  end)

  t.case("the form fails, then the player answers", function()
    t.eq(wait(C.zgump_create_request_show_consent_form(), status), 9802)
    t.eq(C.zgump_get_consent_status(), 2)
    t.eq(wait(C.zgump_create_request_show_consent_form(), status), 0)
    t.eq(C.zgump_get_consent_status(), 3)
  end)

  t.case("privacy options", function()
    t.eq(wait(C.zgump_create_request_show_consent_options(), status), 9803)
    t.eq(wait(C.zgump_create_request_show_consent_options(), status), 0)
  end)

  t.case("reset", function()
    C.zgump_reset_consent_status()
    t.eq(C.zgump_get_consent_status(), 0)
    t.eq(C.zgump_create_request_show_consent_form(), -1)
  end)

  t.each("test geography", {
    {geo = "not_eea", consent = 1},
    {geo = "EEA", consent = 2},    -- not a known name: the service's default (the region)
    {geo = "eea", consent = 2},
    {geo = "disabled", consent = 2},
  }, function(row)
    C.zgump_add_consent_test_device("first-device")
    C.zgump_add_consent_test_device("second-device")
    C.zgump_add_consent_test_geography(row.geo)
    t.eq(wait(C.zgump_create_request_sync_consent_status(), status), 0)
    t.eq(C.zgump_get_consent_status(), row.consent)
  end)

  t.case("the form when consent is not required", function()
    C.zgump_add_consent_test_geography("not_eea")
    t.eq(wait(C.zgump_create_request_sync_consent_status(), status), 0)
    t.eq(wait(C.zgump_create_request_show_consent_form(), status), 0)
    t.eq(C.zgump_get_consent_status(), 1, "nothing shown, nothing changed")
  end)
end

---------------------------------------------------------------------------
-- Analytics, crash reports, remote config, messaging, dynamic links

scenarios.firebase = function()
  local debugValue = os.getenv("VOZE_TEST_RC_DEBUG")
  local status = C.zfb_get_request_status

  t.case("remote config before its start", function()
    t.eq(C.zfb_rc_get_remote_config_keys(), nil)
    t.eq(C.zfb_rc_get_remote_config_string("title"), nil)
    t.eq(wait(C.zfb_rc_create_request_sync_remote_config(), status), 9401, "fails at once")
  end)

  t.case("every start configures once", function()
    if debugValue then C.zfb_set_service_param("firebase_rc_debug_on", debugValue) end
    t.eq(C.zfb_rc_init_service(), true)
    t.eq(C.zfb_a_init_service(), true)
    t.eq(C.zfb_m_init_service(), true)
    t.eq(str(C.zfb_m_get_messaging_token()), "", "no token before the service gives one")
    t.eq(C.zfb_dl_init_service(), true)
    t.eq(C.zfb_initialize(), true)
    -- Set after the start: no effect on the fetch interval.
    C.zfb_set_service_param("firebase_rc_debug_on", "true")
  end)

  t.case("defaults before any fetch", function()
    t.eq(str(C.zfb_rc_get_remote_config_keys()), "")
    t.eq(str(C.zfb_rc_get_remote_config_string("title")), "Default")
    t.eq(str(C.zfb_rc_get_remote_config_string("nothing")), "")
  end)

  t.each("fetches that do not succeed", {
    {name = "failure"}, {name = "throttled"}, {name = "no fetch"},
  }, function()
    t.eq(wait(C.zfb_rc_create_request_sync_remote_config(), status), 9401)
  end)

  t.case("done means the values are active", function()
    local id = C.zfb_rc_create_request_sync_remote_config()
    t.eq(wait(id, status), 0)
    t.eq(str(C.zfb_rc_get_remote_config_string("title")), "Winter")
    t.eq(str(C.zfb_rc_get_remote_config_keys()), "hard,level_cap,title,")
    t.eq(str(C.zfb_rc_get_remote_config_string("level_cap")), "40")
    t.eq(str(C.zfb_rc_get_remote_config_string("hard")), "true")
    t.eq(str(C.zfb_rc_get_remote_config_string("volume")), "0.5", "a default not overridden")
    C.zfb_delete_request(id)
  end)

  t.case("the fetch interval", function()
    t.eq(wait(C.zfb_rc_create_request_sync_remote_config(), status), 0)
    -- Debug interval (0 s): the server's new values; else the last fetch's.
    local expected = (debugValue == "true") and "Spring" or "Winter"
    t.eq(str(C.zfb_rc_get_remote_config_string("title")), expected)
  end)

  -- The driver reads what these wrote.
  C.zfb_a_log_analytics_event("level_start", "level", "3")
  C.zfb_a_log_analytics_event("app_open", nil, nil)
  C.zfb_a_log_analytics_event("score", "points", nil)
  C.zfb_cr_set_collection(true)

  t.case("messaging token", function()
    until_(function() return str(C.zfb_m_get_messaging_token()) ~= "" end)
    t.eq(str(C.zfb_m_get_messaging_token()), "SECRET-TOKEN-123")
  end)

  t.case("dynamic links", function()
    t.eq(str(C.zfb_dl_get_deep_link()), "")
    t.eq(C.zfb_dl_check_link("myapp://x"), true)
    t.eq(str(C.zfb_dl_get_deep_link()), "https://example.com/level/3")
    t.eq(C.zfb_dl_check_link("https://example.com/plain"), false)
    t.eq(str(C.zfb_dl_get_deep_link()), "https://example.com/level/3", "kept")
    t.eq(C.zfb_dl_check_link("myapp://google/link/?deep_link_id=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1"), true)
    t.eq(str(C.zfb_dl_get_deep_link()), "https://example.com/a?b=1")
  end)
end

scenarios.crash = function()
  C.zfb_a_init_service()
  C.zfb_a_log_analytics_event("before_crash", "where", "boss")
  say("CRASHING")
  C.zfb_a_log_and_crash("boss fight broke")
  say("still running")
end

---------------------------------------------------------------------------
-- Game Center

local function cached()
  return ffi.string(C.gkw_ach_get_cached())
end

scenarios.gamecenter_first = function()
  local status = C.gkw_get_request_status
  t.case("sign-in through the sign-in screen", function()
    t.eq(C.gkw_get_status(), false)
    t.eq(C.gkw_initialize(), true)
    until_(C.gkw_get_status)
  end)
  t.case("unlocks and scores", function()
    t.eq(C.gkw_ach_unlock("ach.first"), true)
    t.eq(C.gkw_ach_unlock(""), true)
    t.eq(C.gkw_ach_unlock("ach.second"), true)
    C.gkw_lb_submit_score("board.main", -5)
    C.gkw_lb_submit_score("board.main", 1200)
  end)
  t.case("achievement list", function()
    t.eq(cached(), "")
    t.eq(wait(C.gkw_create_request_ach_sync(), status), 9101)
    t.eq(cached(), "")
    local id = C.gkw_create_request_ach_sync()
    t.eq(cached(), "", "while pending")
    t.eq(wait(id, status), 0)
    t.eq(cached(), "ach.first,ach.second,")
  end)
  -- The driver reads the screens from the message-box lines.
  C.gkw_ach_show()
  C.gkw_lb_show_board("board.main")
  -- GameKit answers in order: once this list is in, the screens were shown.
  wait(C.gkw_create_request_ach_sync(), C.gkw_get_request_status)
  C.gkw_shutdown()
end

scenarios.gamecenter_second = function()
  local status = C.gkw_get_request_status
  t.case("already signed in: no sign-in screen", function()
    t.eq(C.gkw_get_status(), true)
    t.eq(C.gkw_initialize(), true)
  end)
  t.case("the achievements of the first run", function()
    t.eq(wait(C.gkw_create_request_ach_sync(), status), 0)
    t.eq(cached(), "ach.first,ach.second,")
  end)
  t.case("reset", function()
    t.eq(C.gkw_ach_reset_all(), true)
    t.eq(cached(), "ach.first,ach.second,", "the cached list stays")
    t.eq(wait(C.gkw_create_request_ach_sync(), status), 0)
    t.eq(cached(), "", "no achievements: empty, not \",\"")
  end)
end

-- The sign-in screen answered by the script (VOZE_TEST_EXPECT: whether the
-- player ends signed in).
scenarios.gamecenter_scripted = function()
  t.case("the scripted answer to the sign-in screen", function()
    t.eq(C.gkw_initialize(), true)
    local want = os.getenv("VOZE_TEST_EXPECT") == "true"
    if want then
      until_(C.gkw_get_status)
    else
      frames(10)
    end
    t.eq(C.gkw_get_status(), want)
  end)
end

scenarios.gamecenter_signed_out = function()
  local status = C.gkw_get_request_status
  t.case("sign-in refused", function()
    C.gkw_initialize()
    frames(5)
    t.eq(C.gkw_get_status(), false)
  end)
  t.case("calls of a player who is not signed in", function()
    C.gkw_ach_unlock("ach.first")
    C.gkw_lb_submit_score("board.main", 7)
    t.eq(wait(C.gkw_create_request_ach_sync(), status), 9101)
    frames(3)
  end)
end

---------------------------------------------------------------------------
-- Deep links: the driver sends links with voze-services while the game
-- polls, and waits for the lines the game prints.

local dropped = nil
function voze.filedropped(file)
  dropped = file:getFilename()
end

scenarios.deeplink = function()
  local lastEpoch = 0
  local function nextLink()
    until_(function() return C.zdeeplink_get_deep_link_epoch() ~= lastEpoch end)
    lastEpoch = C.zdeeplink_get_deep_link_epoch()
    return ffi.string(C.zdeeplink_get_deep_link())
  end

  t.case("before the start", function()
    t.eq(C.zdeeplink_get_status(), false)
    t.eq(ffi.string(C.zdeeplink_get_deep_link()), "")
    t.eq(C.zdeeplink_get_deep_link_epoch(), 0)
    frames(3)
    t.eq(C.zdeeplink_get_deep_link_epoch(), 0, "the launch link waits for the start")
    -- The driver sends a link now, which the game does not take yet.
    say("READY before")
    local flag = os.getenv("VOZE_TEST_FLAG")
    until_(function()
      local f = io.open(flag, "rb")
      if f then f:close() end
      return f ~= nil
    end)
    t.eq(C.zdeeplink_get_deep_link_epoch(), 0, "a link before the start is not taken")
  end)

  t.case("the link that opened the game", function()
    t.eq(C.zdeeplink_initialize(), true)
    t.eq(C.zdeeplink_get_status(), true)
    t.eq(nextLink(), "https://example.com/launch?from=mail")
    t.ok(math.abs(C.zdeeplink_get_deep_link_epoch() - os.time()) < 5, "epoch in seconds since 1970")
    t.ok(math.abs(C.zdeeplink_get_deep_link_time() - os.time()) < 5, "time in seconds since 1970")
  end)

  t.case("two links within one second", function()
    say("READY two")
    local first = nextLink()
    local firstEpoch = lastEpoch
    say("GOT " .. first)
    local second = nextLink()
    t.eq(first, "https://example.com/a")
    t.eq(second, "https://example.com/b")
    t.ok(lastEpoch ~= firstEpoch, "the epochs differ")
  end)

  t.case("filter", function()
    C.zdeeplink_set_url_filter("/level/")
    say("READY filter")
    t.eq(nextLink(), "/tmp/game/level/1", "a file URL gives its path")
    t.eq(nextLink(), "https://example.com/level/2")
  end)

  t.case("after shutdown links are still taken", function()
    C.zdeeplink_set_url_filter("")
    C.zdeeplink_shutdown()
    t.eq(C.zdeeplink_get_status(), false)
    say("READY shutdown")
    t.eq(nextLink(), "https://example.com/after")
  end)

  t.case("a URL opened with the app still reaches the engine", function()
    say("READY url")
    until_(function() return dropped ~= nil end)
    t.eq(dropped, "myapp://open/settings")
  end)
end

---------------------------------------------------------------------------

sc.play(scenarios, scenario)
