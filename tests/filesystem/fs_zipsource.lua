-- A game packed as an archive: its files, its modules and its refusals.
package.path = arg[0]:match("^(.*)/[^/]*$") .. "/?.lua;" .. package.path
local t = require("vtest")
local h = require("fshelper")
local fs = h.start({ source = false })

t.case("an archive mounts as the source", function()
  t.raises(function() fs.setSource(h.fixtures .. "/nothing.voze") end, "Could not set source.")
  t.eq(fs.getSource(), "", "a failed attempt leaves no source")
  fs.setSource(h.fixtures .. "/pack.zip")
  t.eq(fs.getSource(), h.fixtures .. "/pack.zip")
  t.eq(fs.getSourceBaseDirectory(), h.fixtures)
end)

t.case("reading and requiring from the archive", function()
  t.same({ fs.read("packed/hello.txt") }, { "from zip", 8 })
  t.same({ fs.read("packed/hello.txt", 4) }, { "from", 4 })
  t.eq(fs.getRealDirectory("packed/hello.txt"), h.fixtures .. "/pack.zip")
  t.eq(fs.isDirectory("packed"), true)
  local items = fs.getDirectoryItems("packed")
  table.sort(items)
  t.same(items, { "hello.txt", "lines.txt", "mod.lua" })
  t.eq(require("packed.mod"), "zipped")
  local lines = {}
  for l in fs.lines("packed/hello.txt") do lines[#lines + 1] = l end
  t.same(lines, { "from zip" })
end)

t.case("lines of a compressed entry", function()
  local want = {}
  for i = 1, 3000 do want[i] = "line " .. i end
  want[3001] = ("x"):rep(5000)
  want[3002] = "last"
  local got = {}
  for l in fs.lines("packed/lines.txt") do got[#got + 1] = l end
  t.same(got, want)
  got = {}
  for l in fs.newFile("packed/lines.txt"):lines() do got[#got + 1] = l end
  t.same(got, want)
end)

t.case("nothing inside the archive or beside it can be mounted", function()
  t.eq(fs.mount("packed", "p"), false)
  t.eq(fs.mount(h.fixtures, "p"), false)
  t.eq(fs.exists("p"), false)
end)

return t.done()
