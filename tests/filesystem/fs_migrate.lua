-- Saves of an unfused game made before the runtime had a folder of its own
-- in the data directory ($XDG_DATA_HOME/ZODE/<identity>) move to the new
-- place on the first run, and the game reads them there.
package.path = arg[0]:match("^(.*)/[^/]*$") .. "/?.lua;" .. package.path
local t = require("vtest")
local h = require("fshelper")

local data = os.getenv("XDG_DATA_HOME")
local old = data .. "/ZODE/fs_migrate"
os.execute("rm -rf '" .. data .. "/ZODE' '" .. data .. "/voze/ZODE/fs_migrate'")
os.execute("mkdir -p '" .. old .. "/slots'")
local function put(path, bytes)
  local f = assert(io.open(path, "wb"))
  f:write(bytes)
  f:close()
end
put(old .. "/progress.txt", "level 7")
put(old .. "/slots/1.sav", "slot one")
put(data .. "/ZODE/other.txt", "not this game's")

local fs = require("voze.filesystem")
fs.init(arg[-1] or "voze-luatest")
fs.setSource(h.game)
fs.setIdentity("fs_migrate")

t.case("the old saves are read from the new place", function()
  t.eq(fs.getSaveDirectory(), data .. "/voze/ZODE/fs_migrate")
  t.eq(fs.read("progress.txt"), "level 7")
  t.eq(fs.read("slots/1.sav"), "slot one")
  t.eq(h.slurp(data .. "/voze/ZODE/fs_migrate/progress.txt"), "level 7")
  t.eq(h.exists(old .. "/progress.txt"), false, "moved, not copied")
  t.eq(h.slurp(data .. "/ZODE/other.txt"), "not this game's", "nothing else is touched")
end)

t.case("a later run finds them again and writes beside them", function()
  t.eq(fs.write("progress.txt", "level 8"), true)
  fs.setIdentity("fs_migrate")
  t.eq(fs.read("progress.txt"), "level 8")
end)

t.case("an old folder does not replace saves already in the new place", function()
  os.execute("mkdir -p '" .. old .. "'")
  put(old .. "/progress.txt", "stale")
  fs.setIdentity("fs_migrate")
  t.eq(fs.read("progress.txt"), "level 8")
end)

return t.done()
