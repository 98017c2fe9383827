-- A fused game keeps its saves directly in the application-data directory and
-- may mount the directory that holds it.
package.path = arg[0]:match("^(.*)/[^/]*$") .. "/?.lua;" .. package.path
local t = require("vtest")
local h = require("fshelper")
local fs = h.start({ identity = "fs_fused", fused = true })

t.case("fused is set once", function()
  t.eq(fs.isFused(), true)
  fs.setFused(false)
  t.eq(fs.isFused(), true)
end)

t.case("the save directory of a fused game", function()
  t.eq(fs.getSaveDirectory(), os.getenv("XDG_DATA_HOME") .. "/voze/fs_fused")
  t.eq(fs.write("f.txt", "fused"), true)
  t.eq(h.slurp(os.getenv("XDG_DATA_HOME") .. "/voze/fs_fused/f.txt"), "fused")
end)

-- The folders the runtime itself keeps beside fused games' saves: the saves
-- of every unfused game, and the services' data.
t.each("a fused identity cannot be a folder of the runtime", {
  { "ZODE" }, { "services" }, { "ZODE/other" }, { "services/fs_fused" },
}, function(row)
  t.raises(function() fs.setIdentity(row[1]) end, "Could not set write directory.")
  t.eq(fs.getSaveDirectory(), os.getenv("XDG_DATA_HOME") .. "/voze/fs_fused")
end)

t.case("the source base directory may be mounted, nothing above it", function()
  t.eq(fs.mount(fs.getSourceBaseDirectory(), "base"), true)
  t.eq(fs.isFile("base/pack.zip"), true)
  -- Read through the mount point, from a plain folder.
  t.eq(fs.read("base/pack.zip"), h.slurp(h.fixtures .. "/pack.zip"))
  t.same({ fs.read("base/game/digits.txt", 3) }, { "012", 3 })
  t.eq(fs.load("base/game/a/b.lua")(), "a.b")
  t.eq(fs.mount(h.fixtures .. "/..", "up"), false)
  t.eq(fs.unmount(fs.getSourceBaseDirectory()), true)
  t.eq(fs.exists("base"), false)
end)

return t.done()
