-- The Lua chunks embedded in the program keep their chunk names and their
-- debug information (line numbers, parameter names), so error messages and
-- tracebacks through them read as they would for their source files.
-- VOZE_SOURCE_DIR and VOZE_LUASOCKET_DIR name the folders of those files.
local t = require("vtest")

local src = os.getenv("VOZE_SOURCE_DIR")
local socketdir = os.getenv("VOZE_LUASOCKET_DIR")
local files = {
  ["boot.lua"] = src .. "/src/voze/boot.lua",
  ["nogame.lua"] = src .. "/src/voze/nogame.lua",
  ["enet.lua"] = src .. "/src/voze/enet.lua",
  ["wrap_Event.lua"] = src .. "/src/modules/event/wrap_Event.lua",
  ["wrap_Timer.lua"] = src .. "/src/modules/timer/wrap_Timer.lua",
  ["wrap_Math.lua"] = src .. "/src/modules/math/wrap_Math.lua",
  ["wrap_RandomGenerator.lua"] = src .. "/src/modules/math/wrap_RandomGenerator.lua",
  ["ImageData.lua"] = src .. "/src/modules/image/wrap_ImageData.lua",
  ["SoundData.lua"] = src .. "/src/modules/sound/wrap_SoundData.lua",
  ["wrap_Graphics.lua"] = src .. "/src/modules/graphics/wrap_Graphics.lua",
  ["wrap_Primitives.lua"] = src .. "/src/modules/graphics/wrap_Primitives.lua",
  ["wrap_SpriteBatch.lua"] = src .. "/src/modules/graphics/wrap_SpriteBatch.lua",
  ["Video.lua"] = src .. "/src/modules/graphics/wrap_Video.lua",
  ["socket.lua"] = socketdir .. "/socket.lua",
  ["ltn12.lua"] = socketdir .. "/ltn12.lua",
  ["mime.lua"] = socketdir .. "/mime.lua",
}
-- (socket/headers.lua is embedded too, but holds no function.)
for _, m in ipairs({ "ftp", "http", "smtp", "tp", "url" }) do
  files[m .. ".lua"] = socketdir .. "/socket/" .. m .. ".lua"
end

local function lines(path)
  local out = {}
  for line in io.lines(path) do out[#out + 1] = line end
  return out
end

local function lineOf(path, text)
  for i, line in ipairs(lines(path)) do
    if line:find(text, 1, true) then return i end
  end
  error("no line with " .. text .. " in " .. path)
end

-- Everything reachable from the loaded modules and the registry (type
-- metatables), through tables, metatables and upvalues: the Lua functions of
-- each chunk, by chunk name.
require("voze.nogame")
require("enet")
for _, m in ipairs({ "socket", "socket.ftp", "socket.http", "socket.smtp", "socket.tp", "socket.url",
  "socket.headers", "ltn12", "mime" }) do require(m) end
local keep = {
  voze.image.newImageData(1, 1), voze.sound.newSoundData(1), voze.math.newRandomGenerator(),
  voze.graphics.newSpriteBatch(voze.graphics.newImage(voze.image.newImageData(1, 1))),
}
local found, seen = {}, {}
local function walk(v)
  if seen[v] then return end
  local kind = type(v)
  if kind ~= "table" and kind ~= "function" and kind ~= "userdata" then return end
  seen[v] = true
  if kind == "function" then
    local info = debug.getinfo(v, "S")
    if info.what == "Lua" then
      found[info.source] = found[info.source] or {}
      table.insert(found[info.source], v)
    end
    for i = 1, 255 do
      local name, up = debug.getupvalue(v, i)
      if name == nil then break end
      walk(up)
    end
  elseif kind == "table" then
    for k, x in pairs(v) do walk(k); walk(x) end
  end
  walk(debug.getmetatable(v))
end
walk(package.loaded)
walk(debug.getregistry())
walk(keep)

t.case("every embedded chunk keeps its name and its line numbers", function()
  for name, path in pairs(files) do
    local fns = found[name]
    t.ok(fns ~= nil, "no function of " .. name .. " found")
    if fns then
      local text = lines(path)
      for _, f in ipairs(fns) do
        local info = debug.getinfo(f, "S")
        t.eq(info.short_src, '[string "' .. name .. '"]')
        t.ok(info.linedefined > 0, name .. ": no line information")
        if info.linedefined > 0 then
          t.ok(text[info.linedefined]:find("function", 1, true) ~= nil,
            name .. ":" .. info.linedefined .. " is not where a function starts: " .. text[info.linedefined])
        end
      end
    end
  end
end)

t.case("parameter names are kept", function()
  local checked = 0
  for name, fns in pairs(found) do
    if files[name] then
      local text = lines(files[name])
      for _, f in ipairs(fns) do
        local info = debug.getinfo(f, "S")
        local param = debug.getlocal(f, 1)
        local line = text[info.linedefined] or ""
        -- The first parameter, when the definition line shows one (self
        -- for a method).
        local first = line:match("function[^(]*%(%s*([%a_][%w_]*)")
        if line:match("function%s+[%w_.]+:[%w_]+%s*%(") then first = "self" end
        if first then
          t.eq(param, first, name .. ":" .. info.linedefined)
          checked = checked + 1
        end
      end
    end
  end
  t.ok(checked > 50, "too few functions with parameters: " .. checked)
end)

t.case("an error raised in an embedded chunk carries its name and line", function()
  local ok, err = pcall(function() return voze.handlers.nosuchevent end)
  t.eq(ok, false)
  t.eq(err, '[string "boot.lua"]:' .. lineOf(files["boot.lua"], 'error("Unknown event: "')
    .. ": Unknown event: nosuchevent")
end)

function voze.update()
  local traceback = debug.traceback("here", 1)
  t.case("a traceback through the main loop names boot.lua and its lines", function()
    local bootline = lineOf(files["boot.lua"], "if voze.update then voze.update(dt) end")
    t.ok(traceback:find('\n%s*%[string "boot%.lua"%]:' .. bootline .. ": in function") ~= nil, traceback)
  end)
  voze.event.quit(t.done() > 0 and 1 or 0)
end
