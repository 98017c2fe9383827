-- Hostile calls a game can make, each answered with a clear error instead of
-- a crash, a hang, undefined behaviour or an internal error. The touch of
-- input.txt hands the game a light userdata (its id).
local t = require("vtest")

local touchId
function voze.touchpressed(id)
  touchId = id
end

local registry = debug.getregistry()
local RELEASED = "Cannot use object after it has been released."

local function release(o)
  getmetatable(o).__gc(o)
end

local function cases()
  local foreign = {
    { name = "light userdata", value = touchId },
    { name = "io file", value = io.tmpfile() },
    { name = "bare userdata", value = newproxy(true) },
  }

  t.case("the touch id is a light userdata", function()
    t.eq(type(touchId), "userdata")
    t.eq(getmetatable(touchId), nil)
  end)

  -- __gc and __tostring of engine types, module proxies included.
  t.each("__gc and __tostring refuse what is no engine object", foreign, function(c)
    for _, name in ipairs({ "ImageData", "Image", "SpriteBatch", "Body", "RandomGenerator", "Source" }) do
      local mt = registry[name]
      if mt then
        t.raises(function() mt.__gc(c.value) end, name .. " expected, got userdata", name .. ".__gc")
        t.raises(function() mt.__tostring(c.value) end, name .. " expected, got userdata", name .. ".__tostring")
      end
    end
    local graphicsProxy = voze._modules.graphics
    t.raises(function() getmetatable(graphicsProxy).__gc(c.value) end, "expected, got userdata")
  end)

  t.case("the finalizers still release engine objects", function()
    local d = voze.image.newImageData(1, 1)
    t.ok(tostring(d):find("^ImageData: "), tostring(d))
    release(d)
    t.raises(function() d:getWidth() end, RELEASED)
  end)

  -- The FFI fast paths read self as a proxy; with the JIT on they run.
  t.each("FFI fast paths refuse what is no engine object", foreign, function(c)
    t.eq(jit.status(), true)
    local batch = voze.graphics.newSpriteBatch(voze.graphics.newImage(voze.image.newImageData(2, 2)), 10)
    local SpriteBatch = getmetatable(batch).__index
    local rng = voze.math.newRandomGenerator(1)
    local RandomGenerator = getmetatable(rng).__index
    for _ = 1, 3 do -- past the first calls, which ask the JIT's status
      t.raises(function() SpriteBatch.add(c.value, 1, 2) end, "SpriteBatch expected")
      t.raises(function() SpriteBatch.add(c.value, 1, 2, 0, 1, 1) end, "SpriteBatch expected")
      t.raises(function() SpriteBatch.set(c.value, 1, 1, 2) end, "SpriteBatch expected")
      t.raises(function() RandomGenerator.random(c.value) end, "RandomGenerator expected")
      t.raises(function() RandomGenerator.random(c.value, 1, 6) end, "RandomGenerator expected")
    end
    t.eq(batch:add(1, 2), 1)
    local r = rng:random(1, 6)
    t.ok(r >= 1 and r <= 6)
  end)

  t.case("a coroutine cannot yield inside mapPixel and leave the image locked", function()
    local d = voze.image.newImageData(4, 4)
    local co = coroutine.create(function()
      d:mapPixel(function(x, y, r, g, b, a)
        coroutine.yield()
        return r, g, b, a
      end)
    end)
    local ok, err = coroutine.resume(co)
    t.eq(ok, false)
    t.ok(tostring(err):find("yield across", 1, true), tostring(err))
    -- A worker's setPixel would block for good on a lock left held (the
    -- game ends without waiting for it).
    local th = voze.thread.newThread([[
      require("voze.image")
      local d = ...
      d:setPixel(0, 0, 9, 8, 7, 6)
      voze.thread.getChannel("hostile_mappixel"):push("done")
    ]])
    th:start(d)
    local done
    for _ = 1, 250 do
      done = voze.thread.getChannel("hostile_mappixel"):pop()
      if done then break end
      voze.timer.sleep(0.02)
    end
    t.eq(done, "done", "the worker's setPixel returned")
    t.eq(th:getError(), nil)
    if done then
      th:wait()
      t.same({ d:getPixel(0, 0) }, { 9, 8, 7, 6 })
    end
  end)

  t.each("socket.sleep returns for odd times", {
    { name = "nan", v = 0 / 0, err = "got nan" },
    { name = "inf", v = 1 / 0, err = "got inf" },
    { name = "huge", v = 1e300, err = "got 1e+300" },
    { name = "negative", v = -5 },
    { name = "minus inf", v = -1 / 0 },
    { name = "zero", v = 0 },
    { name = "short", v = 0.001 },
  }, function(c)
    local socket = require("socket")
    local start = socket.gettime()
    if c.err then
      t.raises(function() socket.sleep(c.v) end, c.err)
    else
      socket.sleep(c.v)
    end
    t.ok(socket.gettime() - start < 1, "returned at once")
  end)

  -- Numbers that become indices, counts and sizes: NaN, infinities and
  -- numbers no int holds are argument errors that quote the number.
  local world = voze.physics.newWorld(0, 0)
  local body = voze.physics.newBody(world, 0, 0, "dynamic")
  local box = voze.physics.newRectangleShape(10, 10)
  local fixture = voze.physics.newFixture(body, box)
  local chain = voze.physics.newChainShape(false, 0, 0, 10, 0, 20, 5)
  local mesh = voze.graphics.newMesh({ { 0, 0 }, { 1, 0 }, { 1, 1 } })
  local RANGE = "integer between"
  t.each("numbers that no index or count can be", {
    { name = "Shape:computeAABB child 2^31", f = function() box:computeAABB(0, 0, 0, 2 ^ 31) end,
      err = "got 2147483648" },
    { name = "Shape:computeAABB child nan", f = function() box:computeAABB(0, 0, 0, 0 / 0) end, err = "got nan" },
    { name = "Shape:rayCast child -inf", f = function() box:rayCast(0, 0, 1, 1, 1, 0, 0, 0, -1 / 0) end,
      err = "got -inf" },
    { name = "ChainShape:getChildEdge -2^63", f = function() chain:getChildEdge(-2 ^ 63) end,
      err = "got -9.2233720368548e+18" },
    { name = "ChainShape:getPoint 2^31", f = function() chain:getPoint(2 ^ 31) end, err = "got 2147483648" },
    { name = "ChainShape:getPoint -2^31", f = function() chain:getPoint(-2 ^ 31) end, err = "got -2147483648" },
    { name = "Fixture:getBoundingBox inf", f = function() fixture:getBoundingBox(1 / 0) end, err = "got inf" },
    { name = "Fixture:rayCast child nan", f = function() fixture:rayCast(0, 0, 1, 1, 1, 0 / 0) end, err = "got nan" },
    { name = "Fixture:setFilterData nan", f = function() fixture:setFilterData(0 / 0, 1, 0) end, err = "got nan" },
    { name = "Mesh:getVertexAttribute 2^31", f = function() mesh:getVertexAttribute(1, 2 ^ 31) end,
      err = "got 2147483648" },
    { name = "Mesh:setVertexAttribute nan", f = function() mesh:setVertexAttribute(1, 0 / 0, 0, 0) end,
      err = "got nan" },
    { name = "Mesh:setVertexAttribute vertex 2^31", f = function() mesh:setVertexAttribute(2 ^ 31, 1, 0, 0) end,
      err = "got 2147483648" },
    { name = "Mesh:setDrawRange max -2^63", f = function() mesh:setDrawRange(1, -2 ^ 63) end,
      err = "got -9.2233720368548e+18" },
    { name = "Mesh:setDrawRange min 2^31", f = function() mesh:setDrawRange(2 ^ 31, 1) end,
      err = "got 2147483648" },
    { name = "window.getDesktopDimensions 2^31", f = function() voze.window.getDesktopDimensions(2 ^ 31) end,
      err = "got 2147483648" },
    { name = "window.getDisplayName nan", f = function() voze.window.getDisplayName(0 / 0) end, err = "got nan" },
    { name = "window.getFullscreenModes 2^31", f = function() voze.window.getFullscreenModes(2 ^ 31) end,
      err = "got 2147483648" },
    { name = "window.setPosition display 2^31", f = function() voze.window.setPosition(1, 1, 2 ^ 31) end,
      err = "got 2147483648" },
    { name = "window.setPosition x inf", f = function() voze.window.setPosition(1 / 0, 1) end, err = "got inf" },
    { name = "graphics.setScissor y nan", f = function() voze.graphics.setScissor(0, 0 / 0, 1, 1) end,
      err = "got nan" },
    { name = "graphics.setScissor w 2^31", f = function() voze.graphics.setScissor(0, 0, 2 ^ 31, 1) end,
      err = "got 2147483648" },
    { name = "graphics.newCanvas width nan", f = function() voze.graphics.newCanvas(0 / 0, 4) end, err = "got nan" },
  }, function(c)
    local err = t.raises(c.f, RANGE)
    t.ok(err and err:find(c.err, 1, true), "quotes the number: " .. tostring(err))
  end)

  t.case("ordinary indices still reach the engine's own checks", function()
    t.raises(function() chain:getPoint(0) end, "Physics error: index out of bounds")
    t.eq(select("#", chain:getPoint(1)), 2)
    t.raises(function() mesh:getVertexAttribute(4, 1) end, "Invalid vertex index: 4")
    t.raises(function() mesh:setDrawRange(3, 1) end, "Invalid draw range.")
    mesh:setDrawRange(1, 2)
    t.same({ mesh:getDrawRange() }, { 1, 2 })
    t.raises(function() mesh:setVertexMap(1, 2, 2 ^ 40) end, "Invalid vertex map value: 1099511627776")
    voze.graphics.setScissor(2 ^ 31 - 1, 2 ^ 31 - 1, 2 ^ 31 - 1, 2 ^ 31 - 1)
    t.same({ voze.graphics.getScissor() }, { 2 ^ 31 - 1, 2 ^ 31 - 1, 2 ^ 31 - 1, 2 ^ 31 - 1 })
    voze.graphics.setScissor()
    t.same({ voze.window.getDesktopDimensions(99) }, { 0, 0 })
  end)

  t.each("argument errors instead of internal ones", {
    { name = "newShader with a number beside code",
      f = function() voze.graphics.newShader("vec4 effect(vec4 c, Image t, vec2 tc, vec2 sc) { return c; }", 5) end,
      err = "bad argument #2 to 'newShader' (string expected, got number)" },
    { name = "newShader with a table first",
      f = function() voze.graphics.newShader({}, "vec4 effect(vec4 c, Image t, vec2 tc, vec2 sc) { return c; }") end,
      err = "bad argument #1 to 'newShader' (string expected, got table)" },
    { name = "Video:play on a light userdata", f = function() registry.Video.play(touchId) end,
      err = "bad argument #1 to 'play' (Video expected, got userdata)" },
    { name = "Video:tell on a table", f = function() registry.Video.tell({}) end,
      err = "bad argument #1 to 'tell' (Video expected, got table)" },
    { name = "Video:setSource on nil", f = function() registry.Video.setSource(nil) end,
      err = "bad argument #1 to 'setSource' (Video expected, got nil)" },
    { name = "ImageData:mapPixel on a light userdata",
      f = function() registry.ImageData.mapPixel(touchId, function() end) end,
      err = "bad argument #1 to 'mapPixel' (ImageData expected, got userdata)" },
  }, function(c)
    local err = t.raises(c.f, c.err)
    t.ok(not err:find("attempt to", 1, true), err)
  end)

  -- A released object gives the released error whatever else is passed.
  local function releasedContact()
    local w = voze.physics.newWorld(0, 0)
    local a = voze.physics.newBody(w, 0, 0, "dynamic")
    local b = voze.physics.newBody(w, 5, 0, "dynamic")
    voze.physics.newFixture(a, voze.physics.newCircleShape(10))
    voze.physics.newFixture(b, voze.physics.newCircleShape(10))
    w:update(1 / 60)
    local c = w:getContactList()[1]
    release(c)
    return c
  end
  local function releasedImageData()
    local d = voze.image.newImageData(2, 2)
    release(d)
    return d
  end
  local function releasedSoundData()
    local s = voze.sound.newSoundData(10)
    release(s)
    return s
  end
  t.each("released objects give the released error for any arguments", {
    { name = "Contact:getNormal(1)", f = function() releasedContact():getNormal(1) end },
    { name = "Contact:getPositions(1, 2)", f = function() releasedContact():getPositions(1, 2) end },
    { name = "ImageData:getPixel('x')", f = function() releasedImageData():getPixel("x", 0) end },
    { name = "ImageData:setPixel()", f = function() releasedImageData():setPixel() end },
    { name = "ImageData:setPixel(0, 0, 'r')", f = function() releasedImageData():setPixel(0, 0, "r") end },
    { name = "SoundData:getSample('x')", f = function() releasedSoundData():getSample("x") end },
    { name = "SoundData:setSample(1)", f = function() releasedSoundData():setSample(1) end },
  }, function(c)
    t.raises(c.f, RELEASED)
  end)

  local effect = "vec4 effect(vec4 c, Image t, vec2 tc, vec2 sc) { return c; }\n"
  t.each("shader code larger than any device takes is refused before compiling", {
    { name = "uniform array", code = "uniform float big[100000000];\n" .. effect, err = "100000000" },
    { name = "array through a macro", code = "#define N 0x7fffffff\nuniform vec4 v[N];\n" .. effect,
      err = "N (2147483647) is larger" },
    { name = "array through a constant", code = "const int N = 5000000;\nfloat f() { float a[N]; return a[0]; }\n"
      .. effect, err = "N (5000000) is larger" },
    { name = "macro bomb", err = "tokens once",
      code = "#define A x x x x x x x x x x\n#define B A A A A A A A A A A\n#define C B B B B B B B B B B\n"
        .. "#define D C C C C C C C C C C\n#define E D D D D D D D D D D\n#define F E E E E E E E E E E\n"
        .. "#define G F F F F F F F F F F\nfloat g = G;\n" .. effect },
  }, function(c)
    t.raises(function() voze.graphics.newShader(c.code) end, c.err)
  end)

  t.case("ordinary shader code with arrays and macros compiles", function()
    local s = voze.graphics.newShader("#define N 4\nuniform vec4 colors[N];\n// [100000000] in a comment\n"
      .. "vec4 effect(vec4 c, Image t, vec2 tc, vec2 sc) { return c * colors[1]; }\n")
    t.eq(s:type(), "Shader")
  end)
end

require("scenario").after(10, function()
  cases()
  return t.done() > 0 and 1 or 0
end)
