-- Every method of every engine type, called on a released object of that
-- type, must raise the one released-object error: never crash, never act.
-- Types are found at run time (every module this build has is loaded and
-- every type metatable in the registry is walked), so new modules are
-- covered without touching this file. Run with "nojit" the FFI fast paths
-- are off and the native methods are swept instead.
local t = require("vtest")

if arg[1] == "nojit" then
  jit.off()
end

local RELEASED = "Cannot use object after it has been released."

-- Every engine module of this build, and every type metatable.
local loaded, types = require("enginetypes")()

t.case("the sweep reaches the engine's types", function()
  t.ok(loaded >= 5, "modules loaded: " .. loaded)
  t.ok(#types >= 20, "types found: " .. #types)
end)

-- Arguments tried after the object: none, numbers, and values of the wrong
-- type. The object is checked first, so each set gives the released error.
local argsets = { {}, { 1, 1, 1, 1, 1, 1, 1, 1 }, { 0, 0, 0, 0, 0, 0, 0, 0 }, { "x", {}, "x", {}, "x", {} } }
local harmless = { type = true, typeOf = true }

local calls, bad = 0, {}
for _, typename in ipairs(types) do
  local mt = debug.getregistry()[typename]
  local methods = {}
  for name, f in pairs(mt) do
    if type(name) == "string" and type(f) == "function" and not name:match("^__") and not harmless[name] then
      methods[#methods + 1] = name
    end
  end
  table.sort(methods)
  for _, method in ipairs(methods) do
    local sawReleased, succeeded, other = false, false, nil
    for _, args in ipairs(argsets) do
      local o = vozetest.releasedproxy(typename)
      local ok, err = pcall(mt[method], o, unpack(args))
      calls = calls + 1
      if ok then
        succeeded = true
      elseif type(err) == "string" and err:find(RELEASED, 1, true) then
        sawReleased = true
      else
        other = tostring(err)
      end
    end
    if succeeded or other ~= nil then
      bad[#bad + 1] = typename .. ":" .. method .. (succeeded and " succeeded" or (" raised " .. tostring(other)))
    end
  end
end

t.case("every method refuses a released object with the one error", function()
  t.ok(calls > 100, "calls made: " .. calls)
  for _, b in ipairs(bad) do
    t.ok(false, b)
  end
end)

t.case("the metamethods of a released object still work", function()
  for _, typename in ipairs(types) do
    local a, b = vozetest.releasedproxy(typename), vozetest.releasedproxy(typename)
    t.eq(a:type(), typename)
    t.eq(a:typeOf(typename), true)
    t.ok(tostring(a):find(typename, 1, true), "tostring of " .. typename)
    t.eq(a == b, false, "released objects are equal to nothing")
    getmetatable(a).__gc(a) -- twice released is still harmless
  end
end)

return t.done()
