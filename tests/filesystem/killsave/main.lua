-- Fixture of the kill test (killsave.py): rewrites one self-checking save as
-- fast as it can until the driver kills it. A save is a header with its
-- number and size, a body of one letter chosen by the number, and a trailer
-- repeating the number, so a reader tells a whole save from a torn or empty
-- one. At start it reports what it finds; it writes only once the driver,
-- having looked at the save folder, creates the file "go".
local fs = voze.filesystem
local mode = os.getenv("VOZE_KILLSAVE_MODE") or "rewrite"
local size = tonumber(os.getenv("VOZE_KILLSAVE_SIZE") or "100")
local NAME = "save.dat"

local function save(n, bytes)
  local letter = string.char(65 + n % 26)
  return ("VOZESAVE %d %d\n"):format(n, bytes) .. letter:rep(bytes) .. ("\nEND %d\n"):format(n)
end

-- The number of a whole save, or nil and what is wrong with it.
local function check(text)
  if text == nil then return nil, "missing" end
  if #text == 0 then return nil, "empty" end
  local n, bytes = text:match("^VOZESAVE (%d+) (%d+)\n")
  if not n then return nil, "torn" end
  n = tonumber(n)
  if text ~= save(n, tonumber(bytes)) then return nil, "torn" end
  return n
end

local seq = 0

function voze.load()
  -- Makes the save folder (and puts it in the search path) before the
  -- driver looks for "go" there.
  assert(fs.write("started", "1"))
  local listed = {}
  for _, item in ipairs(fs.getDirectoryItems("")) do listed[#listed + 1] = item end
  table.sort(listed)
  local n, problem = check((fs.read(NAME)))
  print(("READY %s %s items=%s dir=%s"):format(n and "found" or "bad", n or problem,
    table.concat(listed, ","), fs.getSaveDirectory()))
  seq = n or 0
  io.stdout:flush()
end

local function limitCase()
  -- The file-size limit is below this save: the write must fail as a
  -- write, keep the old save and leave no partial file.
  local ok, err = fs.write(NAME, save(seq + 1, size))
  local after = check((fs.read(NAME)))
  print(("LIMIT ok=%s err=%s kept=%s"):format(tostring(ok), tostring(err), tostring(after)))
  -- A file already at the limit: the next byte is refused with SIGXFSZ,
  -- which must not end the game.
  local grown, gerr = fs.append("full.log", "x")
  print(("APPEND ok=%s err=%s"):format(tostring(grown), tostring(gerr)))
  local small, serr = fs.write(NAME, save(seq + 2, 10))
  print(("SMALL ok=%s err=%s now=%s"):format(tostring(small), tostring(serr), tostring(check((fs.read(NAME))))))
  io.stdout:flush()
  voze.event.quit(0)
end

local started = false
function voze.update()
  if not started then
    if not fs.exists("go") then return end
    started = true
    if mode == "limit" then return limitCase() end
    print("WRITING " .. seq)
    io.stdout:flush()
  end
  -- Many saves a frame: the kill should fall inside one most of the time.
  local deadline = voze.timer.getTime() + 0.05
  repeat
    seq = seq + 1
    assert(fs.write(NAME, save(seq, size)))
  until voze.timer.getTime() > deadline
end
