-- The engine starts no thread of its own before the game needs it: the
-- audio refill thread waits for the first source, the video worker for the
-- first video. (Driver threads are not the engine's.)
local t = require("vtest")

local function threads()
  local pid = assert(io.open("/proc/self/stat")):read("*l"):match("^(%d+)")
  local names = {}
  local list = assert(io.popen("cat /proc/" .. pid .. "/task/*/comm"))
  for name in list:lines() do
    names[name] = true
  end
  list:close()
  return names
end

-- A new thread takes its name once it runs: wait for it a while.
local function appears(name)
  for _ = 1, 200 do
    if threads()[name] then
      return true
    end
    voze.timer.sleep(0.01)
  end
  return false
end

function voze.load()
  t.case("after loading every module, no engine thread runs", function()
    local names = threads()
    t.eq(names.AudioPool, nil, "audio refill thread")
    t.eq(names.VideoWorker, nil, "video worker")
  end)

  t.case("the first source starts the audio refill thread", function()
    local source = voze.audio.newSource(voze.sound.newSoundData(441, 44100, 16, 1))
    t.ok(source:play(), "the source plays")
    t.eq(appears("AudioPool"), true)
  end)

  t.case("the first video starts the video worker", function()
    local f = assert(io.open(assert(os.getenv("VOZE_VIDEO_FIXTURES")) .. "/silent.ogv", "rb"))
    assert(voze.filesystem.write("silent.ogv", f:read("*a")))
    f:close()
    local v = voze.graphics.newVideo("silent.ogv", false)
    t.ok(v ~= nil)
    t.eq(appears("VideoWorker"), true)
  end)
end

function voze.update()
  voze.event.quit(t.done() > 0 and 1 or 0)
end
