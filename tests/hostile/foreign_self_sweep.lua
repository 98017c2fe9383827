-- Every __gc, __tostring and method of every engine type, called with a self
-- that is no engine object (a light userdata, as a touch id is, and foreign
-- full userdata), must raise an error that names what it expected: never
-- crash, never act, never fail inside on indexing it. Types are found at run
-- time as in the released-object sweep. With "nojit" the FFI fast paths are
-- off and the native methods are swept.
local t = require("vtest")

if arg[1] == "nojit" then
  jit.off()
end

local _, types = require("enginetypes")()

local selves = {
  { name = "light userdata 1", value = vozetest.lightuserdata(1) },
  { name = "light userdata 0x10000", value = vozetest.lightuserdata(0x10000) },
  { name = "io file", value = io.tmpfile() },
  { name = "bare userdata", value = newproxy(true) },
}
-- Answers that are fine for anything: the type's own name, "not that type",
-- "not equal".
local harmless = { type = true, typeOf = true, __eq = true, __index = true }
local argsets = { {}, { 1, 1, 1, 1 } }

local calls, bad = 0, {}
for _, typename in ipairs(types) do
  local mt = debug.getregistry()[typename]
  local fnames = {}
  for name, f in pairs(mt) do
    if type(name) == "string" and type(f) == "function" and not harmless[name] then
      fnames[#fnames + 1] = name
    end
  end
  table.sort(fnames)
  for _, fname in ipairs(fnames) do
    for _, s in ipairs(selves) do
      for _, args in ipairs(argsets) do
        local ok, err = pcall(mt[fname], s.value, unpack(args))
        calls = calls + 1
        err = tostring(err)
        if ok then
          bad[#bad + 1] = ("%s.%s(%s) succeeded"):format(typename, fname, s.name)
        elseif err:find("attempt to", 1, true) or not (err:find("expected", 1, true) or err:find("bad self", 1, true)) then
          bad[#bad + 1] = ("%s.%s(%s): %s"):format(typename, fname, s.name, err)
        end
      end
    end
  end
end

t.case("every function of every type refuses a self that is no engine object", function()
  t.ok(#types >= 20, "types found: " .. #types)
  t.ok(calls > 1000, "calls made: " .. calls)
  for _, b in ipairs(bad) do
    t.ok(false, b)
  end
end)

t.each("the engine's hidden guards take apart only themselves", {
  { name = "module anchor", key = "_vozemoduleanchor" },
  { name = "event queue guard", key = "_voze_event_stateguard" },
}, function(c)
  local guard = debug.getregistry()[c.key]
  local gc = debug.getmetatable(guard).__gc
  for _, s in ipairs(selves) do
    gc(s.value)
  end
  t.eq(type(voze.math.newRandomGenerator(1):random()), "number", "the modules are still held")
  voze.event.push("hostile", 1)
  voze.event.clear()
end)

return t.done()
