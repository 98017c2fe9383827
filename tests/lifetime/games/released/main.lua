-- Engine objects whose reference the game released by hand (__gc called on
-- the proxy): every use raises the one error, and nothing is written into
-- whatever object now lives where the released one was.
local t = require("vtest")

local RELEASED = "Cannot use object after it has been released."

local function release(o)
  getmetatable(o).__gc(o)
end

local function settle()
  collectgarbage()
  collectgarbage()
end

function voze.load()
  t.case("ImageData: a released image's cached pixels are never written", function()
    local a = voze.image.newImageData(64, 64)
    a:setPixel(0, 0, 1, 2, 3, 4) -- fills the accessor's cache
    release(a)
    settle()
    -- Likely to get the freed pixel block back.
    local b = voze.image.newImageData(64, 64)
    t.raises(function() a:setPixel(0, 0, 255, 255, 255, 255) end, RELEASED)
    t.raises(function() a:getPixel(0, 0) end, RELEASED)
    t.raises(function() a:getDimensions() end, RELEASED)
    t.raises(function() a:mapPixel(function() return 9, 9, 9, 9 end) end, RELEASED)
    t.same({ b:getPixel(0, 0) }, { 0, 0, 0, 0 })
  end)

  t.case("ImageData: mapPixel stops when its function releases the image", function()
    local a = voze.image.newImageData(8, 8)
    local calls = 0
    t.raises(function()
      a:mapPixel(function(x, y, r, g, b, al)
        calls = calls + 1
        if calls == 3 then
          release(a)
          settle()
        end
        return 1, 1, 1, 1
      end)
    end, RELEASED)
    t.eq(calls, 3)
  end)

  t.case("SoundData: a released sound's cached samples are never written", function()
    local a = voze.sound.newSoundData(4096, 44100, 16, 1)
    a:setSample(0, 0.25)
    release(a)
    settle()
    local b = voze.sound.newSoundData(4096, 44100, 16, 1)
    t.raises(function() a:setSample(0, 1) end, RELEASED)
    t.raises(function() a:getSample(0) end, RELEASED)
    t.raises(function() a:getSampleCount() end, RELEASED)
    t.eq(b:getSample(0), 0)
  end)

  t.case("a released object passed as an argument", function()
    local d = voze.image.newImageData(2, 2)
    local fd = voze.filesystem.newFileData("abc", "abc.txt")
    local sd = voze.sound.newSoundData(16, 44100, 16, 1)
    release(d)
    release(fd)
    release(sd)
    if voze.graphics then
      t.raises(function() voze.graphics.newImage(d) end, RELEASED)
    end
    t.raises(function() voze.filesystem.write("out.txt", fd) end, RELEASED)
    t.raises(function() voze.filesystem.append("out.txt", fd) end, RELEASED)
    t.raises(function() voze.image.newImageData(fd) end, RELEASED)
    if voze.audio then
      t.raises(function() voze.audio.newSource(sd) end, RELEASED)
    end
    local live = voze.image.newImageData(2, 2)
    t.raises(function() live:paste(d, 0, 0) end, RELEASED)
  end)

  t.case("a released object cannot be sent", function()
    local fd = voze.filesystem.newFileData("abc", "abc.txt")
    release(fd)
    t.raises(function() voze.event.push("mine", fd) end, RELEASED)
    t.raises(function() voze.thread.newChannel():push(fd) end, RELEASED)
    t.raises(function() voze.thread.newChannel():push({ fd }) end)
  end)

  t.case("an object coming back gets a live proxy, not the released one", function()
    local fd = voze.filesystem.newFileData("abc", "abc.txt")
    local c = voze.thread.newChannel()
    c:push(fd)
    voze.event.push("carry", fd)
    release(fd)
    local back = c:pop()
    t.eq(rawequal(back, fd), false)
    t.eq(back:getString(), "abc")
    local got
    for name, a in voze.event.poll() do
      if name == "carry" then
        got = a
      end
    end
    t.eq(got and got:getString(), "abc")
  end)

  t.case("released twice, compared, printed", function()
    local fd = voze.filesystem.newFileData("abc", "abc.txt")
    local other = voze.filesystem.newFileData("abc", "abc.txt")
    release(fd)
    release(fd)
    t.eq(fd == other, false)
    t.eq(fd:type(), "FileData")
    t.ok(tostring(fd):find("FileData", 1, true))
  end)
end

function voze.update()
  voze.event.quit(t.done() > 0 and 1 or 0)
end
