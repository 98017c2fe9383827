-- voze.filesystem over a fixture game: reading the merged tree, writing the
-- save directory, require, File, FileData, lines, and the sandbox's refusals.
package.path = arg[0]:match("^(.*)/[^/]*$") .. "/?.lua;" .. package.path
local t = require("vtest")
local h = require("fshelper")
local fs = h.start({ identity = "fs_basic" })
local save = fs.getSaveDirectory()

t.case("module facts", function()
  t.eq(fs.getSource(), h.game)
  t.eq(fs.getIdentity(), "fs_basic")
  -- The runtime's own folder, not the data folder shared with every program.
  t.eq(fs.getAppdataDirectory(), os.getenv("XDG_DATA_HOME") .. "/voze")
  t.eq(fs.getUserDirectory(), os.getenv("HOME"))
  t.eq(save, os.getenv("XDG_DATA_HOME") .. "/voze/ZODE/fs_basic")
  t.eq(fs.getSourceBaseDirectory(), h.fixtures)
  t.ok(#fs.getWorkingDirectory() > 0)
  t.ok(fs.getExecutablePath():match("voze%-luatest$"))
  t.eq(fs.isFused(), false)
  t.ok(fs.areSymlinksEnabled())
end)

t.each("queries", {
  { name = "a/b.lua", exists = true, file = true, dir = false },
  { name = "a", exists = true, file = false, dir = true },
  { name = "a/c", exists = true, file = false, dir = true },
  { name = "", exists = true, file = false, dir = true },
  { name = "nope", exists = false, file = false, dir = false },
  { name = "/main.lua", exists = true, file = true, dir = false },
}, function(row)
  t.eq(fs.exists(row.name), row.exists, "exists")
  t.eq(fs.isFile(row.name), row.file, "isFile")
  t.eq(fs.isDirectory(row.name), row.dir, "isDirectory")
  t.eq(fs.isSymlink(row.name), false, "isSymlink")
end)

t.each("read", {
  { args = { "digits.txt" }, want = { "0123456789", 10 } },
  { args = { "digits.txt", 4 }, want = { "0123", 4 } },
  { args = { "digits.txt", 0 }, want = { "", 0 } },
  { args = { "digits.txt", 100 }, want = { "0123456789", 10 } },
  { args = { "nope" }, want = { nil, "Could not open file nope. Does not exist." } },
  { args = { "digits.txt", -5 }, want = { nil, "Invalid read size." } },
  { args = { "digits.txt", math.huge }, want = { "0123456789", 10 } },
  { args = { "digits.txt", -math.huge }, want = { nil, "Invalid read size." } },
  { args = { "digits.txt", 0 / 0 }, want = { nil, "Invalid read size." } },
  { args = { "a" }, want = { nil, "Could not read from file." } },
}, function(row)
  t.same({ fs.read(unpack(row.args)) }, row.want)
end)

t.case("directory items, real directory, size, modification time", function()
  local items = fs.getDirectoryItems("a")
  table.sort(items)
  t.same(items, { "b.lua", "c" })
  t.same(fs.getDirectoryItems("nope"), {})
  local top = {}
  for _, n in ipairs(fs.getDirectoryItems("")) do top[n] = true end
  t.ok(top["main.lua"] and top["conf.lua"] and top["a"])

  t.eq(fs.getRealDirectory("main.lua"), h.game)
  t.same({ fs.getRealDirectory("nope") }, { nil, "File does not exist." })

  t.eq(fs.getSize("digits.txt"), 10)
  t.same({ fs.getSize("nope") }, { nil, "Could not open file nope. Does not exist." })

  local mtime = fs.getLastModified("digits.txt")
  t.ok(type(mtime) == "number" and mtime > 1e9)
  t.same({ fs.getLastModified("nope") }, { nil, "Could not determine file modification date." })
end)

t.case("load compiles without running", function()
  local f = fs.load("a/b.lua")
  t.eq(type(f), "function")
  t.eq(f(), "a.b")
  t.raises(function() fs.load("broken.lua") end, "Syntax error: broken.lua:")
  t.same({ fs.load("nope") }, { nil, "Could not open file nope. Does not exist." })
end)

t.case("require finds game modules before the Lua library's searchers", function()
  t.eq(type(package.loaders[2]), "function")
  t.eq(type(package.loaders[3]), "function")
  t.eq(require("a.b"), "a.b")
  t.eq(require("a.c"), "a.c init")
  local err = t.raises(function() require("zz.yy") end)
  t.ok(err:find("no 'zz/yy' in ZODE game directories.", 1, true), err)
  t.ok(err:find("no file 'zz/yy.so' in ZODE paths.", 1, true), err)
  t.raises(function() require("broken") end, "Syntax error")
end)

t.case("require path round trip", function()
  t.eq(fs.getRequirePath(), "?.lua;?/init.lua")
  fs.setRequirePath("x/?.lua;;?.lua")
  t.eq(fs.getRequirePath(), "x/?.lua;;?.lua")
  fs.setRequirePath("?.lua;?/init.lua")
end)

t.case("write, append and the size argument", function()
  t.eq(fs.write("w.txt", "hello"), true)
  t.eq(fs.read("w.txt"), "hello")
  t.eq(h.slurp(save .. "/w.txt"), "hello")
  t.eq(fs.append("w.txt", " world"), true)
  t.eq(fs.read("w.txt"), "hello world")

  t.eq(fs.write("w.txt", "hello", 3), true)
  t.eq(fs.read("w.txt"), "hel")
  -- A size beyond the data writes the data and nothing past it.
  t.eq(fs.write("w.txt", "hello", 1e6), true)
  t.eq(fs.read("w.txt"), "hello")
  t.eq(fs.append("w.txt", "!?", 50), true)
  t.eq(fs.read("w.txt"), "hello!?")
  t.eq(fs.write("w.txt", "huge", math.huge), true)
  t.eq(fs.read("w.txt"), "huge")
  t.same({ fs.write("w.txt", "nan", 0 / 0) }, { nil, "Invalid write size." })

  local data = fs.newFileData("binary\0data", "b.bin")
  t.eq(fs.write("b.bin", data, 1e6), true)
  t.eq(fs.read("b.bin"), "binary\0data")
  t.eq(fs.write("b.bin", data, 6), true)
  t.eq(fs.read("b.bin"), "binary")

  t.raises(function() fs.write("x", {}) end, "string or Data expected")
  t.same({ fs.write("x", "y", -2) }, { nil, "Invalid write size." })
end)

t.case("directories in the save directory", function()
  t.eq(fs.createDirectory("d1/d2"), true)
  t.eq(fs.isDirectory("d1/d2"), true)
  t.eq(fs.remove("d1"), false, "not empty")
  t.eq(fs.remove("d1/d2"), true)
  t.eq(fs.remove("d1"), true)
  t.eq(fs.exists("d1"), false)
  t.eq(fs.remove("missing"), false)
  t.eq(fs.remove("main.lua"), false, "game files are not in the save directory")
end)

t.case("the save directory shadows the game without the append flag", function()
  t.eq(fs.write("shadow.lua", 'return "save"'), true)
  t.eq(require("shadow"), "save")
  t.eq(fs.getRealDirectory("shadow.lua"), save)
  t.eq(fs.remove("shadow.lua"), true)
  t.eq(fs.getRealDirectory("shadow.lua"), h.game)
end)

-- The sandbox: nothing the game passes reaches outside the save directory
-- for writing, or outside the search path for anything else.
t.each("path refusals", {
  { name = "write ..", f = function() return fs.write("../escape.txt", "x") end, check = "/ZODE/escape.txt" },
  { name = "write a/../..", f = function() return fs.write("a/../../escape2.txt", "x") end, check = "/ZODE/escape2.txt" },
  { name = "append ..", f = function() return fs.append("../escape3.txt", "x") end, check = "/ZODE/escape3.txt" },
  { name = "newFile w ..", f = function() return fs.newFile("../escape4.txt", "w") end, check = "/ZODE/escape4.txt" },
  { name = "createDirectory ..", f = function() return fs.createDirectory("../escaped") end, check = "/ZODE/escaped" },
  { name = "createDirectory x/..", f = function() return fs.createDirectory("x/..") end },
  { name = "remove ..", f = function() return fs.remove("..") end },
  { name = "remove a/..", f = function() return fs.remove("d/..") end },
  { name = "read ../", f = function() return fs.read("../fs_basic/w.txt") end },
  { name = "exists a/..", f = function() return fs.exists("a/..") end },
  { name = "isDirectory a/..", f = function() return fs.isDirectory("a/..") end },
  { name = "realdir a/..", f = function() return fs.getRealDirectory("a/..") end },
  { name = "mount empty", f = function() return fs.mount("", "m") end },
  { name = "mount ..", f = function() return fs.mount("..", "m") end },
  { name = "mount /", f = function() return fs.mount("/", "m") end },
  { name = "mount absolute", f = function() return fs.mount("/tmp", "m") end },
  { name = "mount the source", f = function() return fs.mount(h.game, "m") end },
  { name = "mount inside the source", f = function() return fs.mount("a", "m") end },
  { name = "mount source base", f = function() return fs.mount(h.fixtures, "m") end },
  { name = "unmount the source", f = function() return fs.unmount(h.game) end },
}, function(row)
  local r = row.f()
  t.ok(r == nil or r == false, "refused, got " .. tostring(r))
  if row.check then
    t.eq(h.exists(fs.getAppdataDirectory() .. row.check), false, "nothing written outside")
  end
  t.eq(fs.exists("m"), false, "nothing mounted")
  t.eq(fs.getSource(), h.game)
  t.eq(fs.isFile("main.lua"), true, "the source stays mounted")
end)

t.case("a name starting with / stays inside the save directory", function()
  t.eq(fs.write("/rooted.txt", "r"), true)
  t.eq(h.slurp(save .. "/rooted.txt"), "r")
  t.eq(fs.remove("/rooted.txt"), true)
end)

t.each("identities that would move the save directory are refused", {
  { "" }, { ".." }, { "." }, { "../fs_other" }, { "a\\b" }, { "/abs" }, { "a//b" }, { "a/" }, { "a/../b" },
  { "a/./b" },
}, function(row)
  t.raises(function() fs.setIdentity(row[1]) end, "Could not set write directory.")
  t.eq(fs.getIdentity(), "fs_basic")
  t.eq(fs.getSaveDirectory(), save)
end)

t.case("nested identities are folders below the saves", function()
  fs.setIdentity("studio/fs_nested")
  t.eq(fs.getSaveDirectory(), os.getenv("XDG_DATA_HOME") .. "/voze/ZODE/studio/fs_nested")
  t.eq(fs.write("n.txt", "nested"), true)
  t.eq(h.slurp(os.getenv("XDG_DATA_HOME") .. "/voze/ZODE/studio/fs_nested/n.txt"), "nested")
  fs.setIdentity("fs_basic")
  t.eq(fs.getSaveDirectory(), save)
end)

t.case("the source is set once", function()
  t.raises(function() fs.setSource(h.fixtures) end, "Could not set source.")
  t.eq(fs.getSource(), h.game)
end)

t.case("mounting an archive and a folder of the save directory", function()
  t.eq(fs.write("pack.zip", h.slurp(h.fixtures .. "/pack.zip")), true)
  t.eq(fs.mount("pack.zip", "zm"), true)
  t.eq(fs.read("zm/packed/hello.txt"), "from zip")
  t.eq(fs.getRealDirectory("zm/packed/hello.txt"), save .. "/pack.zip")
  t.eq(fs.unmount("pack.zip"), true)
  t.eq(fs.exists("zm/packed/hello.txt"), false)
  t.eq(fs.unmount("pack.zip"), false)

  t.eq(fs.createDirectory("mods"), true)
  t.eq(fs.write("mods/m.txt", "mod"), true)
  t.eq(fs.mount("mods", "mm", true), true)
  t.eq(fs.read("mm/m.txt"), "mod")
  t.eq(fs.unmount("mods"), true)
end)

t.case("File: reading, position and state", function()
  local f = fs.newFile("digits.txt")
  t.eq(f:type(), "File")
  t.ok(f:typeOf("File"))
  t.eq(f:typeOf("Object"), false)
  t.eq(f:getMode(), "c")
  t.eq(f:isOpen(), false)
  t.eq(f:getSize(), 10)
  t.same({ f:read() }, { "0123456789", 10 })
  t.eq(f:getMode(), "c", "a closed file is closed again after read")
  t.eq(f:isEOF(), true)
  t.same({ f:tell() }, { nil, "Invalid position." })
  t.eq(f:seek(1), false)

  t.eq(f:open("r"), true)
  t.eq(f:open("r"), false, "already open")
  t.same({ f:read(4) }, { "0123", 4 })
  t.same({ f:read() }, { "456789", 6 })
  t.eq(f:tell(), 10)
  t.eq(f:isEOF(), true)
  t.eq(f:seek(2), true)
  t.same({ f:read(3) }, { "234", 3 })
  t.eq(f:seek(-1), false)
  t.eq(f:seek(2 ^ 53), false)
  t.eq(f:seek(0 / 0), false)
  t.same({ f:read(math.huge) }, { "56789", 5 })
  t.eq(f:seek(2), true)
  t.same({ f:write("x") }, { nil, "File is not opened for writing." })
  t.same({ f:flush() }, { nil, "File is not opened for writing." })
  t.eq(f:close(), true)
  t.eq(f:close(), false)

  t.raises(function() f:open("x") end, "Incorrect file open mode: x")
  t.raises(function() fs.newFile("digits.txt", "x") end, "Incorrect file open mode: x")
  t.same({ fs.newFile("nope", "r") }, { nil, "Could not open file nope. Does not exist." })
  t.eq(fs.newFile("levels.old/map"):getExtension(), "old/map")
  t.eq(fs.newFile("levels.old/map"):getFilename(), "levels.old/map")
end)

t.case("File: writing", function()
  local f = fs.newFile("fw.txt", "w")
  t.eq(f:getMode(), "w")
  t.eq(f:write("abcdef", 100), true)
  t.eq(f:write("xyz", 2), true)
  t.eq(f:write(fs.newFileData("12345", "d"), 99), true)
  t.same({ f:read() }, { nil, "File is not opened for reading." })
  t.raises(function() f:write({}) end, "string or data expected")
  t.eq(f:flush(), true)
  t.eq(f:close(), true)
  t.eq(fs.read("fw.txt"), "abcdefxy12345")

  f = fs.newFile("fw.txt", "a")
  t.eq(f:write("+"), true)
  f:close()
  t.eq(fs.read("fw.txt"), "abcdefxy12345+")
end)

t.case("File: buffers", function()
  local f = fs.newFile("buf.txt")
  t.eq(f:setBuffer("full", 4096), true)
  t.same({ f:getBuffer() }, { "full", 4096 })
  -- Appending writes in place, so what reached the file shows on disk at
  -- once (a file opened with "w" only replaces its target when closed).
  t.eq(f:open("a"), true)
  t.same({ f:getBuffer() }, { "full", 4096 }, "kept across open")
  t.eq(f:write("abc"), true)
  t.eq(h.slurp(save .. "/buf.txt"), "", "still buffered")
  t.eq(f:flush(), true)
  t.eq(h.slurp(save .. "/buf.txt"), "abc")

  t.eq(f:setBuffer("line", 64), true)
  t.eq(f:write("de\n"), true)
  t.eq(h.slurp(save .. "/buf.txt"), "abcde\n", "a line goes out at once")
  t.eq(f:setBuffer("line", -1), false)
  t.raises(function() f:setBuffer("huge") end, "Incorrect file buffer mode: huge")
  t.eq(f:setBuffer("none"), true)
  t.same({ f:getBuffer() }, { "none", 0 })
  f:close()
end)

local lineCases = {
  { file = "lines_noeol.txt", want = { "one", "two", "three" } },
  { file = "lines_eol.txt", want = { "one", "two" } },
  { file = "lines_empty.txt", want = { "", "", "x" } },
  { file = "lines_long.txt", want = { ("a"):rep(1023), ("b"):rep(1024), ("c"):rep(3000), "d" } },
  { file = "digits.txt", want = { "0123456789" } },
}

t.each("voze.filesystem.lines", lineCases, function(row)
  local got = {}
  for line in fs.lines(row.file) do got[#got + 1] = line end
  t.same(got, row.want)
end)

t.each("File:lines", lineCases, function(row)
  local got = {}
  local f = fs.newFile(row.file)
  for line in f:lines() do got[#got + 1] = line end
  t.same(got, row.want)
  t.eq(f:isOpen(), false, "closed at the end")
end)

t.case("File:lines leaves the caller's position alone", function()
  local f = fs.newFile("lines_noeol.txt", "r")
  local it = f:lines()
  t.eq(it(), "one")
  t.eq(f:read(3), "one", "reads from the caller's position")
  t.eq(it(), "two")
  t.eq(f:tell(), 3)
  t.eq(it(), "three")
  t.eq(it(), nil)
  t.eq(f:isOpen(), true, "was open before, stays open")
  t.eq(f:tell(), 3)
  f:close()
end)

t.case("lines errors", function()
  t.raises(function() fs.lines(12) end, "expected filename.")
  t.raises(function() fs.lines("nope") end, "Could not open file nope. Does not exist.")
  local f = fs.newFile("digits.txt")
  local it = f:lines()
  f:close()
  t.raises(function() it() end, "File needs to stay in read mode.")
end)

t.case("FileData", function()
  local d = fs.newFileData("abc", "x.png")
  t.eq(d:type(), "FileData")
  t.ok(d:typeOf("Data"))
  t.eq(d:getString(), "abc")
  t.eq(d:getSize(), 3)
  t.eq(d:getFilename(), "x.png")
  t.eq(d:getExtension(), "png")

  t.eq(fs.newFileData("digits.txt"):getString(), "0123456789")
  local f = fs.newFile("digits.txt")
  t.eq(fs.newFileData(f):getFilename(), "digits.txt")
  t.raises(function() fs.newFileData({}) end, "filename or File expected")
  t.same({ fs.newFileData("nope") }, { nil, "Could not open file nope. Does not exist." })
  t.raises(function() fs.newFileData("abc", "n", "zip") end, "Invalid FileData decoder: zip")
  t.eq(fs.newFileData("abc", "n", "file"):getString(), "abc")
end)

t.each("FileData extension", {
  { "a.b.c", "c" }, { "noext", "" }, { "levels.old/map", "old/map" }, { ".hidden", "hidden" }, { "end.", "" },
}, function(row)
  t.eq(fs.newFileData("", row[1]):getExtension(), row[2])
end)

t.each("Base64 FileData", {
  { "aGVsbG8=", "hello" },
  { "aGVs\nbG8=\r\n", "hello" },
  { "aGVsbG8", "hello" },
  { "", "" },
  { "YQ==", "a" },
  { "YWI=", "ab" },
  { "Y", "" },
  { "!!!", "" },
  { "YWJj ZGVm", "abcdef" },
  { "AP8A/w==", "\0\255\0\255" },
}, function(row)
  local d = fs.newFileData(row[1], "b64.bin", "base64")
  t.eq(d:getString(), row[2])
  t.eq(d:getSize(), #row[2])
end)

return t.done()
