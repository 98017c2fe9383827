-- Argument sweep: every function of every module and every method of every
-- type, called with each bad value in each argument position (the other
-- arguments plain numbers), self included. Every call must return or raise
-- a Lua error; a crash, a hang or a sanitizer report is a fault. Run by
-- fuzz/sweep/run.sh, which reads the last line:
--   sweep arguments: targets T calls C errors E returned R
-- With SWEEP_QUICK set in the environment only every seventh target is
-- swept (the suite's run).
local quick = os.getenv("SWEEP_QUICK") ~= nil

local touchId
function voze.touchpressed(id) touchId = id end

-- Calls that block or end the run by design, or act outside the game.
local skip = {
  ["event.quit"] = "ends the run", ["event.wait"] = "blocks until an event",
  ["timer.sleep"] = "sleeps as long as asked",
  ["window.close"] = "closes the window the rest needs", ["window.setMode"] = "re-creates the window",
  ["window.setFullscreen"] = "re-creates the window", ["window.showMessageBox"] = "modal",
  ["system.openURL"] = "opens URLs outside the game",
  ["Channel.demand"] = "blocks until a value", ["Channel.supply"] = "blocks until taken",
  ["Thread.wait"] = "blocks until the thread ends",
  ["filesystem.setIdentity"] = "moves the save folder the file sweep reads",
}

local function step()
  local bad
  local tmp = io.tmpfile()
  local function values()
    local dead = voze.image.newImageData(1, 1)
    getmetatable(dead).__gc(dead)
    return {
      { "nil", nil }, { "false", false }, { "true", true }, { "0", 0 }, { "-1", -1 }, { "0.5", 0.5 },
      { "2^31", 2 ^ 31 }, { "-2^31-1", -2 ^ 31 - 1 }, { "2^53", 2 ^ 53 }, { "-2^63", -2 ^ 63 },
      { "inf", 1 / 0 }, { "-inf", -1 / 0 }, { "nan", 0 / 0 }, { "empty string", "" }, { "string", "x" },
      { "numeric string", "-1" }, { "empty table", {} }, { "table", { 1, 2, 3 } },
      { "function", function() return 1 end }, { "light userdata", touchId }, { "io file", tmp },
      { "released object", dead },
    }
  end
  bad = values()
  assert(type(touchId) == "userdata", "the scripted touch gives the light userdata")

  local img = voze.image.newImageData(4, 4)
  local image = voze.graphics.newImage(img)
  local world
  local factories = {
    ImageData = function() return voze.image.newImageData(4, 4) end,
    Image = function() return voze.graphics.newImage(img) end,
    Canvas = function() return voze.graphics.newCanvas(8, 8) end,
    Quad = function() return voze.graphics.newQuad(0, 0, 2, 2, 4, 4) end,
    Font = function() return voze.graphics.newFont(10) end,
    Text = function() return voze.graphics.newText(voze.graphics.newFont(10), "hi") end,
    SpriteBatch = function() return voze.graphics.newSpriteBatch(image, 4) end,
    Mesh = function() return voze.graphics.newMesh({ { 0, 0 }, { 1, 0 }, { 1, 1 } }) end,
    ParticleSystem = function() return voze.graphics.newParticleSystem(image, 8) end,
    Shader = function()
      return voze.graphics.newShader("extern number n; vec4 effect(vec4 c, Image t, vec2 tc, vec2 sc) { return c * n; }")
    end,
    FileData = function() return voze.filesystem.newFileData("abc", "a.txt") end,
    File = function() return voze.filesystem.newFile("sweep.txt") end,
    SoundData = function() return voze.sound.newSoundData(16) end,
    Source = function() return voze.audio.newSource(voze.sound.newSoundData(16)) end,
    RandomGenerator = function() return voze.math.newRandomGenerator(1) end,
    BezierCurve = function() return voze.math.newBezierCurve(0, 0, 1, 1, 2, 0) end,
    CompressedData = function() return voze.math.compress("abcabc", "lz4") end,
    Rasterizer = function() return voze.font.newRasterizer(10) end,
    GlyphData = function() return voze.font.newGlyphData(voze.font.newRasterizer(10), 65) end,
    Cursor = function() return voze.mouse.newCursor(img) end,
    Channel = function() return voze.thread.newChannel() end,
    Thread = function() return voze.thread.newThread("return 1") end,
    World = function() return voze.physics.newWorld(0, 9) end,
    Body = function() return voze.physics.newBody(world, 0, 0, "dynamic") end,
    Fixture = function()
      return voze.physics.newFixture(voze.physics.newBody(world, 0, 0, "dynamic"), voze.physics.newCircleShape(4))
    end,
    CircleShape = function() return voze.physics.newCircleShape(4) end,
    PolygonShape = function() return voze.physics.newRectangleShape(4, 4) end,
    EdgeShape = function() return voze.physics.newEdgeShape(0, 0, 4, 0) end,
    ChainShape = function() return voze.physics.newChainShape(false, 0, 0, 4, 0, 8, 2) end,
    DistanceJoint = function()
      local a, b = voze.physics.newBody(world, 0, 0, "dynamic"), voze.physics.newBody(world, 9, 0, "dynamic")
      return voze.physics.newDistanceJoint(a, b, 0, 0, 9, 0)
    end,
    RevoluteJoint = function()
      local a, b = voze.physics.newBody(world, 0, 0, "dynamic"), voze.physics.newBody(world, 9, 0, "dynamic")
      return voze.physics.newRevoluteJoint(a, b, 4, 0)
    end,
    MouseJoint = function()
      return voze.physics.newMouseJoint(voze.physics.newBody(world, 0, 0, "dynamic"), 0, 0)
    end,
    Contact = function()
      local a, b = voze.physics.newBody(world, 0, 0, "dynamic"), voze.physics.newBody(world, 1, 0, "dynamic")
      voze.physics.newFixture(a, voze.physics.newCircleShape(4))
      voze.physics.newFixture(b, voze.physics.newCircleShape(4))
      world:update(0)
      return world:getContactList()[1]
    end,
  }

  -- Targets: module functions, then the methods of every type metatable.
  local targets = {}
  local mods = {}
  for name in pairs(voze) do
    if type(voze[name]) == "table" and name ~= "_modules" and name ~= "handlers" and name ~= "path" then
      mods[#mods + 1] = name
    end
  end
  table.sort(mods)
  for _, m in ipairs(mods) do
    local names = {}
    for f, v in pairs(voze[m]) do
      if type(v) == "function" then names[#names + 1] = f end
    end
    table.sort(names)
    for _, f in ipairs(names) do
      targets[#targets + 1] = { name = m .. "." .. f, fn = voze[m][f] }
    end
  end
  local types = {}
  for key, mt in pairs(debug.getregistry()) do
    if type(key) == "string" and type(mt) == "table" and rawget(mt, "__index") == mt
        and type(rawget(mt, "type")) == "function" then
      types[#types + 1] = key
    end
  end
  table.sort(types)
  for _, ty in ipairs(types) do
    local mt = debug.getregistry()[ty]
    local names = {}
    for f, v in pairs(mt) do
      if type(f) == "string" and type(v) == "function" then names[#names + 1] = f end
    end
    table.sort(names)
    for _, f in ipairs(names) do
      targets[#targets + 1] = { name = ty .. "." .. f, fn = mt[f], type = ty }
    end
  end

  local calls, errors, returned, swept = 0, 0, 0, 0
  local POSITIONS = quick and 5 or 8
  for ti, target in ipairs(targets) do
    if not skip[target.name] and (not quick or ti % 7 == 0) then
      swept = swept + 1
      io.stderr:write("sweep: ", target.name, "\n")
      for pos = 1, POSITIONS do
        for _, v in ipairs(bad) do
          -- A world per call: bodies piling up in one make its contacts
          -- quadratic.
          world = voze.physics.newWorld(0, 9)
          local self
          if target.type then
            local make = factories[target.type]
            local ok, o = pcall(make or error)
            self = ok and o or nil
          end
          local args = { 1, 1, 1, 1, 1, 1, 1, 1, 1 }
          local n = POSITIONS
          if self ~= nil then
            table.insert(args, 1, self)
            n = n + 1
          end
          args[pos] = v[2]
          local ok = pcall(target.fn, unpack(args, 1, n))
          calls = calls + 1
          if ok then returned = returned + 1 else errors = errors + 1 end
          -- Leave the graphics state as the next call expects it.
          pcall(voze.graphics.reset)
          pcall(voze.graphics.setCanvas)
        end
      end
      -- Collect what the calls made, so finalizers run during the sweep too.
      if ti % 50 == 0 then
        collectgarbage()
      end
    end
  end
  collectgarbage()
  io.stdout:write(("sweep arguments: targets %d calls %d errors %d returned %d\n"):format(swept, calls, errors,
    returned))
  io.stdout:flush()
end

require("scenario").after(6, function()
  step()
  -- Events the sweep pushed (voze.event.push with odd names) go unread.
  voze.event.clear()
  return 0
end)
