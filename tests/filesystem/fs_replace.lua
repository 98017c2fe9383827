-- Saves are replaced in one step: a file opened for writing is written under
-- a partial name beside its target and takes the target's place when it is
-- closed. Partial files are never seen through the module, and those left by
-- a killed run are removed when the save directory is set up again.
package.path = arg[0]:match("^(.*)/[^/]*$") .. "/?.lua;" .. package.path
local t = require("vtest")
local h = require("fshelper")
local fs = h.start({ identity = "fs_replace", source = false })
local save = fs.getSaveDirectory()

-- Every entry of a real folder, hidden ones included.
local function listing(dir)
  local p = assert(io.popen("ls -A '" .. dir .. "' 2>/dev/null"))
  local names = {}
  for name in p:lines() do names[#names + 1] = name end
  p:close()
  table.sort(names)
  return names
end

local function partials(dir)
  local found = {}
  for _, name in ipairs(listing(dir)) do
    if name:find("^%.voze%-partial%-") then found[#found + 1] = name end
  end
  return found
end

local function put(path, text)
  local f = assert(io.open(path, "wb"))
  f:write(text)
  f:close()
end

local function mode(path)
  local p = assert(io.popen("stat -c %a '" .. path .. "'"))
  local m = p:read("*l")
  p:close()
  return m
end

local function ownPid()
  local f = assert(io.open("/proc/self/stat"))
  local pid = f:read("*n")
  f:close()
  return pid
end

-- A process id that no process has (above the kernel's largest).
local DEAD = 999999999

t.case("a file open for writing leaves the old save in place until it is closed", function()
  t.eq(fs.write("slot.sav", "old"), true)
  local f = fs.newFile("slot.sav", "w")
  t.eq(f:write("new and longer"), true)
  t.eq(f:flush(), true)
  t.eq(fs.read("slot.sav"), "old", "through the module")
  t.eq(h.slurp(save .. "/slot.sav"), "old", "on disk")
  t.eq(#partials(save), 1, "written beside the target")
  t.same(fs.getDirectoryItems(""), { "slot.sav" }, "the partial file is not listed")
  t.eq(f:getSize(), #"new and longer", "the open file measures what was written")
  t.eq(f:close(), true)
  t.eq(fs.read("slot.sav"), "new and longer")
  t.same(partials(save), {}, "nothing left beside it")
end)

t.case("write and a File replace saves in folders, keeping the old file's permissions", function()
  t.eq(fs.createDirectory("slots/a"), true)
  t.eq(fs.write("slots/a/one.sav", "1"), true)
  os.execute("chmod 600 '" .. save .. "/slots/a/one.sav'")
  t.eq(fs.write("slots/a/one.sav", "11"), true)
  t.eq(h.slurp(save .. "/slots/a/one.sav"), "11")
  t.eq(mode(save .. "/slots/a/one.sav"), "600")
  t.same(partials(save .. "/slots/a"), {})
  t.eq(fs.write("slots//a/two.sav", "2"), true, "doubled separators name the same folder")
  t.eq(h.slurp(save .. "/slots/a/two.sav"), "2")
end)

t.case("a folder is not replaced by a file", function()
  t.eq(fs.createDirectory("keep"), true)
  t.eq(fs.write("keep/inside.txt", "x"), true)
  local ok, err = fs.write("keep", "data")
  t.eq(ok, nil)
  t.ok(err:find("Could not open file keep", 1, true), err)
  t.eq(fs.isDirectory("keep"), true)
  t.eq(fs.read("keep/inside.txt"), "x")
  t.same(partials(save), {})
end)

t.case("a File released without close still replaces its target", function()
  t.eq(fs.write("gc.sav", "old"), true)
  do
    local f = fs.newFile("gc.sav", "w")
    f:write("from the collector")
  end
  collectgarbage()
  collectgarbage()
  t.eq(fs.read("gc.sav"), "from the collector")
  t.same(partials(save), {})
end)

t.case("appending writes in place", function()
  t.eq(fs.write("log.txt", "a"), true)
  local f = fs.newFile("log.txt", "a")
  t.eq(f:write("b"), true)
  t.eq(f:flush(), true)
  t.eq(h.slurp(save .. "/log.txt"), "ab", "visible before the close")
  f:close()
  t.eq(fs.append("log.txt", "c"), true)
  t.eq(h.slurp(save .. "/log.txt"), "abc")
end)

t.case("partial files are invisible and untouchable through the module", function()
  local name = ".voze-partial-" .. DEAD .. "-7"
  put(save .. "/" .. name, "half a save")
  t.eq(fs.exists(name), false)
  t.eq(fs.isFile(name), false)
  t.eq((fs.read(name)), nil)
  t.eq((fs.getSize(name)), nil)
  t.eq((fs.getRealDirectory(name)), nil)
  t.eq((fs.write(name, "x")), nil)
  t.eq(fs.remove(name), false)
  t.eq((fs.newFile(name, "r")), nil)
  for _, item in ipairs(fs.getDirectoryItems("")) do
    t.ok(not item:find("voze%-partial"), "listed: " .. item)
  end
  t.eq(h.slurp(save .. "/" .. name), "half a save", "left alone until the next start")
end)

t.case("the next start removes partial files whose writer is gone, and only those", function()
  t.eq(fs.createDirectory("deep/er"), true)
  local own = ownPid()
  local rows = {
    { path = ".voze-partial-" .. DEAD .. "-1", gone = true },
    { path = "deep/er/.voze-partial-" .. DEAD .. "-2", gone = true },
    { path = ".voze-partial-" .. own .. "-999", gone = true, why = "this process, no File writes it" },
    { path = ".voze-partial-1-3", gone = false, why = "a process that still runs" },
    { path = "voze-partial-" .. DEAD .. "-4", gone = false, why = "not a partial name" },
  }
  for _, row in ipairs(rows) do put(save .. "/" .. row.path, "x") end
  local open = fs.newFile("live.sav", "w")
  open:write("still being written")
  fs.setIdentity("fs_replace")
  for _, row in ipairs(rows) do
    t.eq(h.exists(save .. "/" .. row.path), not row.gone, row.path .. " " .. (row.why or ""))
  end
  t.eq(open:close(), true, "the partial file of a File still open survives")
  t.eq(fs.read("live.sav"), "still being written")
  os.remove(save .. "/.voze-partial-1-3")
  os.remove(save .. "/voze-partial-" .. DEAD .. "-4")
end)

return t.done()
