-- Fixture game for the in-app purchase family: calls zstore_ through ffi.C
-- from the game loop and polls its requests once per frame. The scenario
-- comes from VOZE_TEST_SCENARIO; the driver (e2e_store.py) writes the
-- catalogue and the scripted outcomes into the services configuration,
-- plays the parent or the store with voze-services, and kills the game.

local ffi = require("ffi")
local t = require("vtest")

ffi.cdef[[
bool zstore_init_service(void);
bool zstore_can_make_payments(void);
int zstore_create_request_products(const char *ids);
const char *zstore_get_products(void);
int zstore_create_request_purchase(const char *id, int quantity);
int zstore_create_request_restore(void);
const char *zstore_get_transactions(void);
void zstore_finish_transaction(const char *transactionId);
const char *zstore_get_entitlements(void);
int zstore_get_request_status(int id);
void zstore_delete_request(int id);
int zcloud_get_request_status(int id);
void zcloud_delete_request(int id);
]]

local C = ffi.C
local scenario = os.getenv("VOZE_TEST_SCENARIO") or "products"

local sc = require("scenario")
local say, frame = sc.say, sc.frame

-- A small JSON reader: enough for the bridge's output, and strict, so text
-- that is not JSON fails the case.
local function decode(text)
  local pos = 1
  local function ws() pos = text:find("[^ \t\r\n]", pos) or #text + 1 end
  local value
  local function str()
    local out = {}
    pos = pos + 1
    while true do
      local c = text:sub(pos, pos)
      if c == "" then error("unterminated string") end
      if c == '"' then pos = pos + 1; return table.concat(out) end
      if c == "\\" then
        local e = text:sub(pos + 1, pos + 1)
        local map = { b = "\b", t = "\t", n = "\n", f = "\f", r = "\r", ['"'] = '"', ["\\"] = "\\", ["/"] = "/" }
        if e == "u" then
          out[#out + 1] = utf8.char(tonumber(text:sub(pos + 2, pos + 5), 16))
          pos = pos + 6
        else
          out[#out + 1] = assert(map[e], "bad escape")
          pos = pos + 2
        end
      else
        if c:byte() < 32 then error("control character in a string") end
        out[#out + 1] = c
        pos = pos + 1
      end
    end
  end
  function value()
    ws()
    local c = text:sub(pos, pos)
    if c == "[" then
      local a = {}
      pos = pos + 1; ws()
      if text:sub(pos, pos) == "]" then pos = pos + 1; return a end
      while true do
        a[#a + 1] = value(); ws()
        local d = text:sub(pos, pos); pos = pos + 1
        if d == "]" then return a end
        if d ~= "," then error("expected , or ] at " .. pos) end
      end
    elseif c == "{" then
      local o = {}
      pos = pos + 1; ws()
      if text:sub(pos, pos) == "}" then pos = pos + 1; return o end
      while true do
        ws()
        local k = str(); ws()
        if text:sub(pos, pos) ~= ":" then error("expected :") end
        pos = pos + 1
        o[k] = value(); ws()
        local d = text:sub(pos, pos); pos = pos + 1
        if d == "}" then return o end
        if d ~= "," then error("expected , or }") end
      end
    elseif c == '"' then
      return str()
    elseif text:find("^true", pos) then pos = pos + 4; return true
    elseif text:find("^false", pos) then pos = pos + 5; return false
    else
      local n = text:match("^-?%d+%.?%d*[eE]?[-+]?%d*", pos)
      if not n or n == "" then error("unexpected " .. c .. " at " .. pos) end
      pos = pos + #n
      return assert(tonumber(n))
    end
  end
  local v = value(); ws()
  if pos <= #text then error("trailing text") end
  return v
end

local function products() return decode(ffi.string(C.zstore_get_products())) end
local function transactions() return decode(ffi.string(C.zstore_get_transactions())) end
local function entitlements() return decode(ffi.string(C.zstore_get_entitlements())) end

local function find(list, field, value)
  for _, item in ipairs(list) do
    if item[field] == value then return item end
  end
end

-- Polls a request once per frame until it leaves "pending"; deletes it and
-- returns its final status.
local function wait(id)
  local deadline = os.time() + 30
  while C.zstore_get_request_status(id) == 1 do
    if os.time() > deadline then return "timeout" end
    frame()
  end
  local status = C.zstore_get_request_status(id)
  C.zstore_delete_request(id)
  return status
end

local function until_(fn, what)
  local deadline = os.time() + 30
  while true do
    local v = fn()
    if v then return v end
    if os.time() > deadline then error("timed out waiting for " .. (what or "it"), 2) end
    frame()
  end
end

local function init()
  t.eq(C.zstore_init_service(), true, "init")
end

local function fetch(ids)
  return wait(C.zstore_create_request_products(ids))
end

-- Buys, then returns the status and the new transactions of the product.
local function buy(id, quantity)
  local before = {}
  for _, tr in ipairs(transactions()) do before[tr.id] = true end
  local status = wait(C.zstore_create_request_purchase(id, quantity or 1))
  local new = {}
  for _, tr in ipairs(transactions()) do
    if not before[tr.id] and tr.product_id == id then new[#new + 1] = tr end
  end
  return status, new
end

-- Buys one, which must succeed, and finishes it; the new transaction.
local function own(id)
  local status, new = buy(id)
  t.eq(status, 0, "buying " .. id)
  C.zstore_finish_transaction(new[1].id)
  return new[1]
end

local function finishAll()
  for _, tr in ipairs(transactions()) do C.zstore_finish_transaction(tr.id) end
end

-- Base64 decoding of the receipt.
local function unbase64(s)
  local chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
  local bits = s:gsub("=", ""):gsub(".", function(c)
    local i = chars:find(c, 1, true) - 1
    local b = ""
    for k = 5, 0, -1 do b = b .. (math.floor(i / 2 ^ k) % 2) end
    return b
  end)
  return (bits:gsub("%d%d%d?%d?%d?%d?%d?%d?", function(byte)
    if #byte ~= 8 then return "" end
    return string.char(tonumber(byte, 2))
  end))
end

local ALL = "coins_100,remove_ads,vip_month"

local scenarios = {}

---------------------------------------------------------------------------

scenarios.products = function()
  t.case("before the start", function()
    t.eq(ffi.string(C.zstore_get_transactions()), "[]")
    t.eq(ffi.string(C.zstore_get_entitlements()), "[]")
    t.eq(wait(C.zstore_create_request_products("coins_100")), 9905)
    t.eq(wait(C.zstore_create_request_purchase("coins_100", 1)), 9905)
    t.eq(wait(C.zstore_create_request_restore()), 9905)
    C.zstore_finish_transaction("1000000000000001")
  end)

  t.case("known and unknown identifiers", function()
    init()
    t.eq(C.zstore_can_make_payments(), true)
    t.eq(fetch("coins_100, remove_ads,,nope,vip_month,"), 0)
    local list = products()
    t.eq(#list, 4)
    t.same({ list[1].id, list[2].id, list[3].id, list[4].id }, { "coins_100", "remove_ads", "vip_month", "nope" },
           "known products first, in request order, then the unknown ones")
    local coins = list[1]
    t.eq(coins.type, "consumable")
    t.eq(coins.title, "100 coins")
    t.eq(coins.description, "A bag of coins")
    t.eq(coins.price, 0.99)
    t.eq(coins.currency, "EUR")
    t.eq(coins.price_text, "0,99\194\160\226\130\172", "French formatting")
    t.eq(list[2].type, "non_consumable")
    t.eq(list[3].type, "subscription")
    t.eq(list[3].price_text, "1\194\160234,50\194\160\226\130\172", "grouped thousands")
    t.eq(list[4].unknown, true)
    t.eq(list[4].title, nil)
    t.eq(list[1].unknown, nil)
  end)

  t.case("a failed request keeps what was known", function()
    local id = C.zstore_create_request_products("coins_100")
    t.eq(C.zcloud_get_request_status(id), 1, "any family's status function polls it")
    t.eq(wait(id), 9901)
    t.eq(#products(), 4)
  end)

  t.case("an unknown identifier is listed once", function()
    t.eq(fetch("nope,nope"), 0)
    t.eq(#products(), 4)
  end)
end

local function start()
  t.case("start", function()
    init()
    t.eq(fetch(ALL), 0)
  end)
end

scenarios.outcomes = function()
  start()

  t.case("purchased: listed before the request reads done, with a receipt", function()
    local status, new = buy("coins_100", 3)
    t.eq(status, 0)
    t.eq(#new, 1)
    local tr = new[1]
    t.eq(tr.state, "purchased")
    t.eq(tr.quantity, 3)
    t.ok(tr.id:match("^%d+$") and #tr.id == 16, "a numeric identifier: " .. tr.id)
    t.ok(math.abs(tr.date - os.time()) < 10, "date in seconds since 1970")
    t.eq(tr.expires, nil, "no expiry for a consumable")
    local receipt = decode(unbase64(tr.receipt))
    t.eq(receipt.transaction_id, tr.id)
    t.eq(receipt.product_id, "coins_100")
    t.eq(receipt.quantity, 3)
    t.eq(#entitlements(), 0, "a consumable is no entitlement")
    C.zstore_finish_transaction(tr.id)
    t.eq(find(transactions(), "id", tr.id), nil, "finished")
    C.zstore_finish_transaction(tr.id)
    t.eq(find(transactions(), "id", tr.id), nil, "finishing twice is harmless")
  end)

  t.case("cancelled", function()
    local status, new = buy("coins_100")
    t.eq(status, 9903)
    t.eq(#new, 0)
  end)

  t.case("failed with a code", function()
    local status, new = buy("coins_100")
    t.eq(status, 9902)
    t.eq(#new, 0)
  end)

  t.case("deferred, then approved by the scripted parent", function()
    local status, new = buy("coins_100")
    t.eq(status, 0, "the request is done: the purchase waits")
    t.eq(#new, 1)
    local deferred = new[1]
    t.eq(deferred.state, "deferred")
    C.zstore_finish_transaction(deferred.id)
    t.ok(find(transactions(), "id", deferred.id), "a deferred transaction cannot be finished")
    local bought = until_(function()
      for _, tr in ipairs(transactions()) do
        if tr.state == "purchased" and tr.original_id == deferred.id then return tr end
      end
    end, "the approval")
    t.eq(find(transactions(), "id", deferred.id), nil, "the answer replaces the deferred transaction")
    t.ne(bought.id, deferred.id, "a new transaction")
    t.eq(bought.quantity, 1)
    C.zstore_finish_transaction(bought.id)
  end)

  t.case("deferred, then declined", function()
    local status, new = buy("coins_100")
    t.eq(status, 0)
    local deferred = new[1]
    local failed = until_(function()
      for _, tr in ipairs(transactions()) do
        if tr.original_id == deferred.id then return tr end
      end
    end, "the decline")
    t.eq(failed.state, "failed")
    t.eq(failed.error, "The purchase was declined.")
    C.zstore_finish_transaction(failed.id)
  end)

  t.case("a non-consumable is owned until refunded", function()
    local status, new = buy("remove_ads")
    t.eq(status, 0)
    t.eq(new[1].state, "purchased")
    local e = entitlements()
    t.eq(#e, 1)
    t.eq(e[1].product_id, "remove_ads")
    t.eq(e[1].type, "non_consumable")
    t.eq(e[1].transaction_id, new[1].id)
    C.zstore_finish_transaction(new[1].id)
    t.eq(#entitlements(), 1, "finishing keeps the entitlement")
  end)

  t.case("a subscription expires after its length", function()
    local status, new = buy("vip_month")
    t.eq(status, 0)
    local tr = new[1]
    t.ok(tr.expires and math.abs(tr.expires - tr.date - 1.5) < 0.01, "expires after 1.5 s")
    t.ok(find(entitlements(), "product_id", "vip_month"), "active")
    C.zstore_finish_transaction(tr.id)
    until_(function() return not find(entitlements(), "product_id", "vip_month") end, "the expiry")
    t.ok(os.time() + 1 >= tr.expires, "not before its time")
    t.ok(find(entitlements(), "product_id", "remove_ads"), "the other entitlement stays")
  end)

  t.case("restore failure, then restore", function()
    t.eq(wait(C.zstore_create_request_restore()), 9904)
    t.eq(wait(C.zstore_create_request_restore()), 0)
    local restored = transactions()
    t.eq(#restored, 1, "only what is owned now: " .. #restored)
    t.eq(restored[1].state, "restored")
    t.eq(restored[1].product_id, "remove_ads")
    finishAll()
    t.eq(#transactions(), 0)
  end)
end

-- Hostile calls: each a clear status, never a crash.
scenarios.hostile = function()
  start()
  local huge = string.rep("a", 1024 * 1024)
  t.each("refused arguments", {
    { name = "null products", call = function() return C.zstore_create_request_products(nil) end, want = -1 },
    { name = "empty products", call = function() return wait(C.zstore_create_request_products("")) end, want = 9906 },
    { name = "only commas", call = function() return wait(C.zstore_create_request_products(" , ,")) end, want = 9906 },
    { name = "1 MB products", call = function() return wait(C.zstore_create_request_products(huge)) end, want = 9906 },
    { name = "1 MB identifier in a list", call = function() return wait(C.zstore_create_request_products("coins_100," .. huge:sub(1, 300))) end, want = 9906 },
    { name = "invalid UTF-8 product", call = function() return wait(C.zstore_create_request_products("coins\255\254")) end, want = 9906 },
    { name = "control character", call = function() return wait(C.zstore_create_request_products("coins\n100")) end, want = 9906 },
    { name = "null purchase", call = function() return C.zstore_create_request_purchase(nil, 1) end, want = -1 },
    { name = "empty purchase", call = function() return wait(C.zstore_create_request_purchase("", 1)) end, want = 9906 },
    { name = "1 MB purchase", call = function() return wait(C.zstore_create_request_purchase(huge, 1)) end, want = 9906 },
    { name = "invalid UTF-8 purchase", call = function() return wait(C.zstore_create_request_purchase("\192\175", 1)) end, want = 9906 },
    { name = "quantity 0", call = function() return wait(C.zstore_create_request_purchase("coins_100", 0)) end, want = 9906 },
    { name = "quantity -1", call = function() return wait(C.zstore_create_request_purchase("coins_100", -1)) end, want = 9906 },
    { name = "quantity huge", call = function() return wait(C.zstore_create_request_purchase("coins_100", 2147483647)) end, want = 9906 },
    { name = "quantity 2 of a non-consumable", call = function() return wait(C.zstore_create_request_purchase("remove_ads", 2)) end, want = 9906 },
    { name = "unknown product", call = function() return wait(C.zstore_create_request_purchase("nope", 1)) end, want = 9907 },
    { name = "known but never requested", call = function() return wait(C.zstore_create_request_purchase("gems", 1)) end, want = 9907 },
  }, function(row)
    t.eq(row.call(), row.want)
  end)

  t.case("finishing what is not a transaction", function()
    for _, id in ipairs({ "", "12", "1000000000000999", huge, "\255", "x" }) do C.zstore_finish_transaction(id) end
    C.zstore_finish_transaction(nil)
    t.eq(#transactions(), 0)
  end)

  t.case("a scripted answer with a malformed delay still arrives", function()
    t.eq(fetch("gems"), 0)
    t.eq(wait(C.zstore_create_request_purchase("gems", 1)), 0)
    -- Without a delay the answer may already be there when the request reads done.
    local bought = until_(function() return find(transactions(), "state", "purchased") end, "the approval")
    t.eq(bought.product_id, "gems")
    t.ok(bought.original_id, "it answers the deferred purchase")
    finishAll()
  end)

  t.case("the largest quantity is bought", function()
    local status, new = buy("coins_100", 10)
    t.eq(status, 0)
    t.eq(new[1].quantity, 10)
    finishAll()
  end)

  t.case("statuses of what was never made", function()
    t.eq(C.zstore_get_request_status(0), -1)
    t.eq(C.zstore_get_request_status(-5), -1)
    C.zstore_delete_request(123456)
  end)

  t.case("calls from a worker thread", function()
    local worker = voze.thread.newThread([[
      local ffi = require("ffi")
      ffi.cdef[=[
      bool zstore_init_service(void);
      int zstore_create_request_purchase(const char *id, int quantity);
      int zstore_get_request_status(int id);
      void zstore_delete_request(int id);
      const char *zstore_get_transactions(void);
      const char *zstore_get_products(void);
      const char *zstore_get_entitlements(void);
      void zstore_finish_transaction(const char *transactionId);
      ]=]
      local C = ffi.C
      local out = voze.thread.getChannel("store")
      assert(C.zstore_init_service())
      local id = C.zstore_create_request_purchase("coins_100", 2)
      while C.zstore_get_request_status(id) == 1 do
        ffi.string(C.zstore_get_transactions()); ffi.string(C.zstore_get_products())
        ffi.string(C.zstore_get_entitlements())
      end
      out:push(C.zstore_get_request_status(id))
      C.zstore_delete_request(id)
      C.zstore_finish_transaction("1000000000000001")
    ]])
    worker:start()
    -- The main thread keeps calling meanwhile.
    local got
    until_(function()
      ffi.string(C.zstore_get_transactions())
      got = voze.thread.getChannel("store"):pop()
      return got ~= nil or worker:getError()
    end, "the worker")
    worker:wait()
    t.eq(worker:getError(), nil)
    t.eq(got, 0)
    local tr = transactions()
    t.eq(#tr, 1)
    t.eq(tr[1].quantity, 2)
    finishAll()
  end)
end

scenarios.no_payments = function()
  t.case("no payments", function()
    init()
    t.eq(C.zstore_can_make_payments(), false)
    t.eq(fetch(ALL), 0)
    t.eq(wait(C.zstore_create_request_purchase("coins_100", 1)), 9902)
    t.eq(#transactions(), 0)
  end)
end

scenarios.unavailable = function()
  t.case("unavailable", function()
    t.eq(C.zstore_init_service(), false, "refused")
    t.eq(wait(C.zstore_create_request_purchase("coins_100", 1)), 9905)
    t.eq(ffi.string(C.zstore_get_transactions()), "[]")
  end)
end

-- The driver answers an ask-to-buy, refunds and ends a subscription with
-- voze-services while the game runs.
scenarios.tool = function()
  start()
  local granted
  t.case("a purchase granted while the game was stopped", function()
    local list = transactions()
    t.eq(#list, 1)
    t.eq(list[1].product_id, "coins_100")
    t.eq(list[1].state, "purchased")
    t.eq(list[1].quantity, 5)
    granted = list[1].id
    C.zstore_finish_transaction(granted)
  end)

  t.case("approved by voze-services store approve", function()
    local status, new = buy("coins_100")
    t.eq(status, 0)
    t.eq(new[1].state, "deferred")
    say("DEFERRED " .. new[1].id)
    local bought = until_(function()
      for _, tr in ipairs(transactions()) do
        if tr.state == "purchased" then return tr end
      end
    end, "the approval")
    t.eq(bought.original_id, new[1].id)
    C.zstore_finish_transaction(bought.id)
  end)

  t.case("a refund turns the entitlement off", function()
    local bought = own("remove_ads")
    t.ok(find(entitlements(), "product_id", "remove_ads"))
    say("BOUGHT " .. bought.id)
    local revoked = until_(function() return find(transactions(), "state", "revoked") end, "the refund")
    t.eq(revoked.original_id, bought.id)
    t.eq(revoked.product_id, "remove_ads")
    t.eq(find(entitlements(), "product_id", "remove_ads"), nil)
    C.zstore_finish_transaction(revoked.id)
  end)

  t.case("a subscription ended by voze-services store expire", function()
    local bought = own("vip_month")
    t.ok(find(entitlements(), "product_id", "vip_month"))
    say("SUBSCRIBED " .. bought.id)
    until_(function() return not find(entitlements(), "product_id", "vip_month") end, "the expiry")
    t.eq(#transactions(), 0)
  end)
end

-- A purchase, then the process is killed before the game finishes it.
scenarios.buy_and_hang = function()
  t.case("buy and hang", function()
    init()
    t.eq(fetch(ALL), 0)
    local status, new = buy("coins_100", 2)
    t.eq(status, 0)
    say("PURCHASED " .. new[1].id)
    while true do frame() end
  end)
end

scenarios.after_kill = function()
  t.case("after kill", function()
    init()
    local list = transactions()
    t.eq(#list, 1, "the purchase is there at the next start")
    t.eq(list[1] and list[1].id, os.getenv("VOZE_TEST_EXPECT"))
    t.eq(list[1] and list[1].quantity, 2)
    finishAll()
    t.eq(#transactions(), 0)
  end)
end

scenarios.buy_owned = function()
  t.case("buy owned", function()
    init()
    t.eq(fetch(ALL), 0)
    own("remove_ads")
    own("vip_month")
    t.eq(#entitlements(), 2)
  end)
end

scenarios.restore_new_device = function()
  t.case("restore new device", function()
    init()
    t.eq(#transactions(), 0, "nothing unfinished")
    t.eq(wait(C.zstore_create_request_restore()), 0)
    local list = transactions()
    t.eq(#list, 2)
    for _, tr in ipairs(list) do
      t.eq(tr.state, "restored")
      t.ok(tr.original_id, "names the purchase")
    end
    t.ok(find(list, "product_id", "remove_ads"))
    local vip = find(list, "product_id", "vip_month")
    t.ok(vip and vip.expires > os.time(), "the subscription's expiry comes along")
    finishAll()
    t.eq(#entitlements(), 2)
  end)
end

-- Held open while the driver starts a second game on the same store.
scenarios.hold = function()
  t.case("hold", function()
    init()
    say("READY")
    until_(function() return io.open(os.getenv("VOZE_TEST_FLAG")) end, "the driver")
  end)
end

scenarios.second = function()
  t.case("second", function()
    t.eq(C.zstore_init_service(), false, "a second game on one store is refused")
    t.eq(wait(C.zstore_create_request_restore()), 9905)
    say("REFUSED")
    -- Once the first game has quit, the start may be tried again.
    until_(function() return C.zstore_init_service() end, "the store to be free")
    t.eq(wait(C.zstore_create_request_restore()), 0)
  end)
end

scenarios.interactive = function()
  t.case("interactive", function()
    init()
    t.eq(fetch(ALL), 0)
    t.eq((buy("coins_100", 2)), 0, "Buy")
    t.eq((buy("coins_100")), 9903, "Cancel")
    t.eq((buy("coins_100")), 9902, "Fail")
    local status, new = buy("coins_100")
    t.eq(status, 0, "Ask to Buy")
    t.eq(new[1].state, "deferred")
  end)

  t.each("interactive restore", {
    {answer = "Restore", status = 0},
    {answer = "Cancel", status = 9904},
    {answer = "Fail", status = 9904},
  }, function(row)
    t.eq(wait(C.zstore_create_request_restore()), row.status, row.answer)
  end)
end

---------------------------------------------------------------------------

sc.play(scenarios, scenario)
