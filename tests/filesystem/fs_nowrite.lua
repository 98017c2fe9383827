-- Before any identity is set nothing can be written; reading works.
package.path = arg[0]:match("^(.*)/[^/]*$") .. "/?.lua;" .. package.path
local t = require("vtest")
local h = require("fshelper")
local fs = h.start({})

t.case("writes fail without an identity", function()
  t.eq(fs.getSaveDirectory(), "")
  t.eq(fs.getIdentity(), "")
  t.same({ fs.write("x.txt", "y") }, { nil, "Could not set write directory." })
  t.same({ fs.append("x.txt", "y") }, { nil, "Could not set write directory." })
  t.same({ fs.newFile("x.txt", "w") }, { nil, "Could not set write directory." })
  t.eq(fs.createDirectory("d"), false)
  t.eq(fs.remove("d"), false)
  t.eq(fs.read("digits.txt"), "0123456789")
end)

t.case("symbolic links can be switched off and on", function()
  fs.setSymlinksEnabled(false)
  t.eq(fs.areSymlinksEnabled(), false)
  t.same({ fs.read("digits.txt", 4) }, { "0123", 4 })
  fs.setSymlinksEnabled(true)
  t.eq(fs.areSymlinksEnabled(), true)
end)

return t.done()
