-- A small assertion library for Lua-level tests.
--
--   local t = require("vtest")
--   t.case("name", function() t.eq(1 + 1, 2) end)
--   return t.done()            -- prints a summary, returns the failure count
--
-- Each failed check prints the case name with the file and line of the check.
-- A case that makes no check fails, so a case cannot pass by checking nothing;
-- one that has nothing to check on this machine says why with t.skip(reason).

local t = {}

local passed, failed, skipped = 0, 0, 0
local current = nil      -- name of the running case
local caseFailures = 0
local caseChecks = 0     -- checks made by the running case
local caseSkipped = nil  -- the reason given to t.skip

local function where(level)
  local info = debug.getinfo(level + 1, "Sl")
  if not info then return "?" end
  return (info.short_src or "?") .. ":" .. (info.currentline or 0)
end

local function repr(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end

local function fail(msg, level)
  caseFailures = caseFailures + 1
  io.stdout:write(string.format("FAIL %s (%s): %s\n", current or "?", where(level + 1), msg))
  io.stdout:flush()
end

local function checked()
  caseChecks = caseChecks + 1
end

function t.ok(v, msg)
  checked()
  if not v then fail(msg or ("expected a true value, got " .. repr(v)), 2) end
  return v
end

function t.eq(actual, expected, msg)
  checked()
  if actual ~= expected then
    fail((msg and (msg .. ": ") or "") .. "expected " .. repr(expected) .. ", got " .. repr(actual), 2)
    return false
  end
  return true
end

function t.ne(actual, unexpected, msg)
  checked()
  if actual == unexpected then
    fail((msg and (msg .. ": ") or "") .. "did not expect " .. repr(actual), 2)
    return false
  end
  return true
end

function t.near(actual, expected, tolerance, msg)
  checked()
  tolerance = tolerance or 1e-9
  if type(actual) ~= "number" or math.abs(actual - expected) > tolerance then
    fail((msg and (msg .. ": ") or "") .. "expected " .. repr(expected) .. " +- " .. tolerance
      .. ", got " .. repr(actual), 2)
    return false
  end
  return true
end

local function deepEqual(a, b, seen)
  if a == b then return true end
  if type(a) ~= "table" or type(b) ~= "table" then return false end
  seen = seen or {}
  if seen[a] == b then return true end
  seen[a] = b
  for k, v in pairs(a) do
    if not deepEqual(v, b[k], seen) then return false end
  end
  for k in pairs(b) do
    if a[k] == nil then return false end
  end
  return true
end

local function dump(v, depth)
  depth = depth or 0
  if type(v) ~= "table" or depth > 3 then return repr(v) end
  local parts = {}
  for k, x in pairs(v) do parts[#parts + 1] = "[" .. repr(k) .. "]=" .. dump(x, depth + 1) end
  table.sort(parts)
  return "{" .. table.concat(parts, ", ") .. "}"
end

function t.same(actual, expected, msg)
  checked()
  if not deepEqual(actual, expected) then
    fail((msg and (msg .. ": ") or "") .. "expected " .. dump(expected) .. ", got " .. dump(actual), 2)
    return false
  end
  return true
end

-- Calls fn, which must raise an error whose message contains `text` (a plain
-- substring, not a pattern) when text is given. Returns the message.
function t.raises(fn, text, msg)
  checked()
  local okCall, err = pcall(fn)
  if okCall then
    fail((msg and (msg .. ": ") or "") .. "expected an error" .. (text and (" containing " .. repr(text)) or ""), 2)
    return nil
  end
  err = tostring(err)
  if text and not err:find(text, 1, true) then
    fail((msg and (msg .. ": ") or "") .. "expected an error containing " .. repr(text) .. ", got " .. repr(err), 2)
  end
  return err
end

-- Runs each row of a table of cases through fn(row); the case name gets the
-- row's `name` field or its index.
function t.each(name, rows, fn)
  for i, row in ipairs(rows) do
    t.case(name .. " [" .. tostring(row.name or i) .. "]", function() fn(row) end)
  end
end

-- Ends the running case without checks, saying why (for example a feature
-- the context lacks). Code after it in the case still runs unless the caller
-- returns.
function t.skip(reason)
  caseSkipped = tostring(reason or "no reason given")
end

function t.case(name, fn)
  current = name
  caseFailures = 0
  caseChecks = 0
  caseSkipped = nil
  local okCall, err = xpcall(fn, debug.traceback)
  if not okCall then
    caseFailures = caseFailures + 1
    io.stdout:write(string.format("FAIL %s: error: %s\n", name, tostring(err)))
  elseif caseChecks == 0 and caseFailures == 0 then
    if caseSkipped then
      io.stdout:write(string.format("SKIP %s: %s\n", name, caseSkipped))
    else
      caseFailures = 1
      io.stdout:write(string.format("FAIL %s: the case made no checks\n", name))
    end
  end
  if caseFailures > 0 then
    failed = failed + 1
  elseif caseChecks == 0 then
    skipped = skipped + 1
  else
    passed = passed + 1
  end
  current = nil
  caseSkipped = nil
end

function t.done()
  local extra = skipped > 0 and string.format(", %d skipped", skipped) or ""
  io.stdout:write(string.format("%s: %d passed, %d failed%s\n", "cases", passed, failed, extra))
  io.stdout:flush()
  return failed
end

function t.counts()
  return passed, failed, skipped
end

return t
