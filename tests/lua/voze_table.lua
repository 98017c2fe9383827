-- The voze table: version facts, compatibility, preloads and the bundled libraries.
local t = require("vtest")

t.case("version facts", function()
  t.eq(voze._version, "0.10.2")
  t.eq(voze._version_major, 0)
  t.eq(voze._version_minor, 10)
  t.eq(voze._version_revision, 2)
  t.eq(voze._version_codename, "Zovad Uvedu")
  t.eq(voze._os, "iOS")
  local a, b, c, d = voze.getVersion()
  t.same({ a, b, c, d }, { 0, 10, 2, "Zovad Uvedu" })
  t.same(voze._version_compat, { "0.10.2", "0.10.1", "0.10.0" })
end)

t.each("isVersionCompatible", {
  { args = { "0.10.1" }, want = true },
  { args = { "0.10.2" }, want = true },
  { args = { 0, 10, 0 }, want = true },
  { args = { "0.9.2" }, want = false },
  { args = { 0, 10, 2.9 }, want = true },
  { args = { 0, 11, 0 }, want = false },
  { args = { "0.10" }, want = false },
}, function(row)
  t.eq(voze.isVersionCompatible(unpack(row.args)), row.want)
end)

t.case("isVersionCompatible needs three numbers without a string", function()
  t.raises(function() voze.isVersionCompatible(0, 10) end, "bad argument #3")
end)

t.case("hidden switches exist", function()
  t.eq(type(voze._setAccelerometerAsJoystick), "function")
  t.eq(type(voze._setGammaCorrect), "function")
  voze._setAccelerometerAsJoystick(true)
  voze._setGammaCorrect(false)
end)

t.case("socket libraries load", function()
  local socket = require("socket")
  t.eq(type(socket), "table")
  t.eq(type(socket.gettime), "function")
  t.eq(type(require("socket.url").parse), "function")
  t.eq(type(require("ltn12").pump), "table")
  t.eq(type(require("mime").b64), "function")
  t.eq(type(require("socket.http").request), "function")
  t.eq(type(require("socket.headers").canonic), "table")
  t.eq((require("mime").b64("hello")), "aGVsbG8=")
  t.eq(require("socket.url").parse("http://x.org:81/p?q").port, "81")
end)

t.case("a module not built here names itself", function()
  local known = { "audio", "event", "filesystem", "font", "graphics", "image", "joystick",
    "keyboard", "math", "mouse", "physics", "sound", "system", "timer", "thread", "touch",
    "video", "window" }
  local missing = 0
  for _, m in ipairs(known) do
    if not package.preload["voze." .. m] then
      missing = missing + 1
      t.raises(function() require("voze." .. m) end, "the engine module 'voze." .. m .. "' is not built")
    end
  end
  if missing == 0 then t.skip("every engine module is built") end
end)

t.case("Data type is registered", function()
  t.eq(type(debug.getregistry().Data), "table")
end)

return t.done()
