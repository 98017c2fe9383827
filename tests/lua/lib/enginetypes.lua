-- For sweeps over the whole engine: loads every engine module this build has
-- and finds every type metatable in the registry (registered under the
-- type's name, with the methods type and typeOf), so new modules and types
-- are covered without touching the sweeps.
--   local loaded, types = require("enginetypes")()   -- module count, sorted type names
return function()
  local skip = { ["voze.boot"] = true, ["voze.nogame"] = true, ["voze.automation"] = true }
  local names = {}
  for name in pairs(package.preload) do
    if name:match("^voze%.%a+$") and not skip[name] then
      names[#names + 1] = name
    end
  end
  table.sort(names)
  local loaded = 0
  for _, name in ipairs(names) do
    if pcall(require, name) then
      loaded = loaded + 1
    end
  end

  local types = {}
  for key, mt in pairs(debug.getregistry()) do
    if type(key) == "string" and type(mt) == "table" and rawget(mt, "__index") == mt
        and type(rawget(mt, "type")) == "function" and type(rawget(mt, "typeOf")) == "function" then
      types[#types + 1] = key
    end
  end
  table.sort(types)
  return loaded, types
end
