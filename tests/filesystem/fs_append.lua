-- The append flag of setIdentity decides where the save directory sits in
-- the search path, also when the first write creates it.
package.path = arg[0]:match("^(.*)/[^/]*$") .. "/?.lua;" .. package.path
local t = require("vtest")
local h = require("fshelper")
local fs = h.start({ identity = "fs_append", append = true })
local save = fs.getSaveDirectory()

t.case("a save directory created by the first write stays behind the game", function()
  t.eq(h.exists(save), false, "not created yet")
  t.eq(fs.write("shadow.lua", 'return "save"'), true)
  t.eq(fs.write("only_in_save.txt", "s"), true)
  t.eq(fs.getRealDirectory("shadow.lua"), h.game)
  t.eq(fs.getRealDirectory("only_in_save.txt"), save)
  t.eq(require("shadow"), "game")
end)

t.case("setting the identity again without append moves it in front", function()
  fs.setIdentity("fs_append", false)
  t.eq(fs.getRealDirectory("shadow.lua"), save)
  t.eq(fs.read("shadow.lua"), 'return "save"')
end)

t.case("a new identity unmounts the old save directory", function()
  os.execute("rm -rf '" .. fs.getAppdataDirectory() .. "/ZODE/fs_append_other'")
  fs.setIdentity("fs_append_other")
  t.eq(fs.exists("only_in_save.txt"), false)
  t.eq(fs.write("other.txt", "o"), true)
  t.eq(h.slurp(fs.getAppdataDirectory() .. "/ZODE/fs_append_other/other.txt"), "o")
end)

return t.done()
