-- Services: consent, ads, cloud saves, Game Center and a purchase through the services
-- bridge, exported C functions called with LuaJIT's FFI, each long
-- operation a request polled once per frame. On Linux the desktop stand-ins answer (docs/services.md; their
-- answers can be scripted with VOZE_SERVICES_CONFIG).
-- Tap the rows in order: agree to the privacy form, watch an ad for coins,
-- save the coins to the cloud, report them to Game Center, and buy more.
--   scripts/run services
--   scripts/run services --device ipad-mini
local ffi = require("ffi")
-- The declarations this game uses; docs/annotations/vozeservices.lua has
-- every function of the bridge, ready to copy into a game.
ffi.cdef[[
size_t gx_get_device_model(char *buffer, size_t capacity);
size_t gx_get_current_locale(char *buffer, size_t capacity);

bool zgump_init_service(void);
int zgump_get_consent_status(void);
int zgump_create_request_sync_consent_status(void);
int zgump_create_request_show_consent_form(void);
int zgump_get_request_status(int id);
void zgump_delete_request(int id);

bool zadmob_init_service(void);
void zadmob_set_service_param(const char *key, const char *value);
void zadmob_cache_video_ad(const char *format);
bool zadmob_has_video_ad(const char *format);
int zadmob_create_request_show_video_ad(const char *format);
int zadmob_get_request_status(int id);
void zadmob_delete_request(int id);

bool zcloud_initialize(void);
int zcloud_create_request_push_slot(const char *key, int n, const char *text, bool flag);
int zcloud_create_request_sync_slots(const char *keys, const char *legacyKeys);
const char *zcloud_get_cached_file(const char *key);
int zcloud_get_request_status(int id);
void zcloud_delete_request(int id);

bool gkw_initialize(void);
bool gkw_get_status(void);
bool gkw_ach_unlock(const char *id);
void gkw_lb_submit_score(const char *id, int score);
int gkw_create_request_ach_sync(void);
const char *gkw_ach_get_cached(void);
int gkw_get_request_status(int id);
void gkw_delete_request(int id);

bool zstore_init_service(void);
int zstore_create_request_products(const char *ids);
const char *zstore_get_products(void);
int zstore_create_request_purchase(const char *id, int quantity);
const char *zstore_get_transactions(void);
void zstore_finish_transaction(const char *transactionId);
int zstore_get_request_status(int id);
void zstore_delete_request(int id);
]]
local C = ffi.C

local scale, W, H
local font, small
local coins = 0
local rows = {}
local tasks = {}   -- running coroutines, resumed once per frame

local function fact(fn)
  local buffer = ffi.new("char[64]")
  return ffi.string(buffer, tonumber(fn(buffer, 64)))
end

local device = ""

local function log(text)
  print(text)
end

-- Runs fn as a task: it may call wait() to let frames pass.
local function start(fn)
  tasks[#tasks + 1] = coroutine.create(fn)
end

local wait = coroutine.yield

-- Polls a request of a family ("zgump", "zadmob", ...) once per frame until
-- it is no longer pending (1); deletes it and returns its final status.
local function finish(id, family)
  local status, delete = C[family .. "_get_request_status"], C[family .. "_delete_request"]
  if id < 0 then return id end
  while status(id) == 1 do wait() end
  local result = status(id)
  delete(id)
  return result
end

local function row(title, action)
  rows[#rows + 1] = { title = title, state = "idle", note = "", action = action }
  return rows[#rows]
end

local consent = row("Privacy consent", function(r)
  C.zgump_init_service()
  local status = finish(C.zgump_create_request_sync_consent_status(), "zgump")
  if status ~= 0 then return false, "refresh failed (" .. status .. ")" end
  if C.zgump_get_consent_status() == 2 then
    r.note = "showing the form..."
    status = finish(C.zgump_create_request_show_consent_form(), "zgump")
    if status ~= 0 then return false, "form failed (" .. status .. ")" end
  end
  local names = { [0] = "unknown", "not required", "required", "obtained" }
  return true, names[C.zgump_get_consent_status()] or "?"
end)

row("Watch an ad: +10 coins", function(r)
  if consent.state ~= "done" then return false, "agree to the privacy form first" end
  -- The ad service starts after the consent form, as the platform's policy asks.
  C.zadmob_set_service_param("admob_unitid", "ca-app-pub-3940256099942544/1712485313")
  C.zadmob_init_service()
  r.note = "loading..."
  for _ = 1, 600 do
    C.zadmob_cache_video_ad("rewarded")
    wait()
    if C.zadmob_has_video_ad("rewarded") then break end
  end
  if not C.zadmob_has_video_ad("rewarded") then return false, "no ad to show" end
  local status = finish(C.zadmob_create_request_show_video_ad("rewarded"), "zadmob")
  if status ~= 0 then return false, status == 9702 and "closed early, no coins" or "failed (" .. status .. ")" end
  coins = coins + 10
  return true, "rewarded, " .. coins .. " coins"
end)

local cloud = false

-- Reads the slot back from the store (a sync, then the cache).
local function readSlot()
  local status = finish(C.zcloud_create_request_sync_slots("slot_0", ""), "zcloud")
  if status ~= 0 then return nil end
  return ffi.string(C.zcloud_get_cached_file("slot_0"))
end

local save = row("Save coins to the cloud", function()
  if not cloud then return false, "no iCloud account" end
  local status = finish(C.zcloud_create_request_push_slot("slot_0", 0, "coins=" .. coins, false), "zcloud")
  if status ~= 0 then return false, "failed (" .. status .. ")" end
  return true, "saved, read back: " .. (readSlot() or "?")
end)

row("Game Center: report the coins", function(r)
  if save.state ~= "done" then return false, "save first" end
  C.gkw_initialize()
  r.note = "signing in..."
  for _ = 1, 600 do
    if C.gkw_get_status() then break end
    wait()
  end
  if not C.gkw_get_status() then return false, "not signed in" end
  C.gkw_ach_unlock("first_save")
  C.gkw_lb_submit_score("coins", coins)
  local status = finish(C.gkw_create_request_ach_sync(), "gkw")
  if status ~= 0 then return false, "failed (" .. status .. ")" end
  return true, "achievements: " .. ffi.string(C.gkw_ach_get_cached())
end)

local store = false

-- The store's JSON, read with patterns to keep the example short; a game
-- would use a JSON library.
local function objects(json)
  local list = {}
  for object in json:gmatch("%b{}") do
    list[#list + 1] = {
      id = object:match('"id":"([^"]*)"'), product = object:match('"product_id":"([^"]*)"'),
      state = object:match('"state":"([^"]*)"'), quantity = tonumber(object:match('"quantity":(%d+)')),
      price = object:match('"price_text":"([^"]*)"'),
    }
  end
  return list
end

row("Buy 100 coins", function(r)
  if not store then return false, "no store on this device" end
  local status = finish(C.zstore_create_request_products("coins_100"), "zstore")
  local product = objects(ffi.string(C.zstore_get_products()))[1]
  if status ~= 0 or not product or not product.price then return false, "the store has no coins to sell" end
  r.note = "buying for " .. product.price .. "..."
  status = finish(C.zstore_create_request_purchase("coins_100", 1), "zstore")
  if status == 9903 then return false, "cancelled" end
  if status ~= 0 then return false, "failed (" .. status .. ")" end
  -- What was bought arrives as a transaction (see creditPurchases).
  return true, "bought for " .. product.price
end)

-- Purchases arrive as transactions, also ones an earlier run bought and
-- did not finish: credit each once, save, and only then finish it, so a
-- crash in between never loses coins the player paid for.
local crediting = {}
local function creditPurchases()
  if not store then return end
  for _, tr in ipairs(objects(ffi.string(C.zstore_get_transactions()))) do
    if tr.state == "purchased" and tr.product == "coins_100" and not crediting[tr.id] then
      crediting[tr.id] = true
      coins = coins + 100 * tr.quantity
      start(function()
        if cloud then finish(C.zcloud_create_request_push_slot("slot_0", 0, "coins=" .. coins, false), "zcloud") end
        C.zstore_finish_transaction(tr.id)
        log(string.format("credited %d coins, %d in all", 100 * tr.quantity, coins))
      end)
    elseif tr.state == "failed" then
      C.zstore_finish_transaction(tr.id)
    end
  end
end

-- Fonts have the pixel size; text is drawn at 1/scale inside the scaled
-- layout, so it stays crisp.
local function text(str, x, y, limit, align)
  voze.graphics.printf(str, x, y, (limit or W) * scale, align or "left", 0, 1 / scale, 1 / scale)
end

local function rowBox(i)
  return 16, H * (0.15 + (i - 1) * 0.17), W - 32, H * 0.14
end

local function run(r)
  if r.state == "pending" then return end
  r.state, r.note = "pending", ""
  start(function()
    local ok, note = r.action(r)
    r.state, r.note = ok and "done" or "failed", note
    log(string.format("%s: %s", r.title, note))
  end)
end

function voze.load()
  scale = voze.window.getPixelScale()
  local pw, ph = voze.graphics.getDimensions()
  W, H = pw / scale, ph / scale
  font = voze.graphics.newFont(math.floor(17 * scale))
  small = voze.graphics.newFont(math.floor(13 * scale))
  device = fact(C.gx_get_device_model) .. ", " .. fact(C.gx_get_current_locale)
  log("device: " .. device)
  voze.graphics.setBackgroundColor(236, 238, 244)
  -- The coins saved by an earlier run, from this device or another.
  cloud = C.zcloud_initialize()
  store = C.zstore_init_service()
  start(function()
    local saved = cloud and readSlot()
    local n = saved and tonumber(saved:match("^coins=(%d+)$"))
    if n then
      coins = n
      log("restored " .. n .. " coins from the cloud")
    end
  end)
end

function voze.update()
  creditPurchases()
  for i = #tasks, 1, -1 do
    local ok, err = coroutine.resume(tasks[i])
    if not ok then error(err) end
    if coroutine.status(tasks[i]) == "dead" then table.remove(tasks, i) end
  end
end

local lights = {
  idle = { 180, 180, 190 }, pending = { 240, 190, 40 }, done = { 60, 190, 90 }, failed = { 220, 60, 60 },
}

function voze.draw()
  local g = voze.graphics
  g.scale(scale)
  g.setColor(30, 30, 40)
  g.setFont(font)
  text("Services", 0, 20, W, "center")
  g.setFont(small)
  g.setColor(110, 110, 120)
  text("Device: " .. device .. "     Coins: " .. coins, 0, 52, W, "center")
  for i, r in ipairs(rows) do
    local x, y, w, h = rowBox(i)
    g.setColor(255, 255, 255)
    g.rectangle("fill", x, y, w, h)
    g.setColor(lights[r.state])
    g.circle("fill", x + 32, y + h / 2, 16)
    g.setColor(30, 30, 40)
    g.setFont(font)
    text(i .. ". " .. r.title, x + 62, y + h / 2 - 24, w - 70)
    g.setFont(small)
    g.setColor(100, 100, 110)
    text(r.note, x + 62, y + h / 2 + 4, w - 70)
  end
end

local function tap(x, y)
  x, y = x / scale, y / scale
  for i, r in ipairs(rows) do
    local rx, ry, rw, rh = rowBox(i)
    if x >= rx and x <= rx + rw and y >= ry and y <= ry + rh then run(r) end
  end
end

function voze.touchpressed(_, x, y) tap(x, y) end
function voze.mousepressed(x, y, button, istouch)
  if button == 1 and not istouch then tap(x, y) end
end
function voze.keypressed(key)
  if key == "escape" then voze.event.quit() end
end
