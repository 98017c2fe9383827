-- voze.math from Lua. Run twice: as is, and with "nojit" so the engine's own
-- functions are used instead of the FFI versions.
local t = require("vtest")
local mode = arg[1]
if mode == "nojit" then
  jit.off()
end

local m = require("voze.math")
local nan, inf = 0 / 0, math.huge

t.case("the FFI path is on exactly when the JIT is", function()
  t.eq(debug.getinfo(m.noise, "S").what == "Lua", mode ~= "nojit")
end)

-- Random generators ---------------------------------------------------------

t.case("a fresh generator has the fixed seed and state", function()
  local r = m.newRandomGenerator()
  local low, high = r:getSeed()
  t.eq(low, 0xCBBF7A44)
  t.eq(high, 0x0139408D)
  t.eq(r:getState(), "0x0c2ea4bab1fa6908")
end)

t.case("setSeed(0) gives the state a zero seed hashes to", function()
  local r = m.newRandomGenerator()
  r:setSeed(0)
  t.eq(r:getState(), "0x77cfa1eef01bca90")
end)

t.each("seeds from one number or two halves", {
  { name = "one number", args = { 2 ^ 32 + 5 }, low = 5, high = 1 },
  { name = "halves", args = { 7, 9 }, low = 7, high = 9 },
  { name = "fraction dropped", args = { 12.75 }, low = 12, high = 0 },
  { name = "negative wraps", args = { -1 }, low = 0xFFFFFFFF, high = 0xFFFFFFFF },
  { name = "halves wrap", args = { 2 ^ 32 + 3, -1 }, low = 3, high = 0xFFFFFFFF },
}, function(row)
  local r = m.newRandomGenerator(unpack(row.args))
  local low, high = r:getSeed()
  t.eq(low, row.low)
  t.eq(high, row.high)
  -- The same seed through setSeed gives the same sequence.
  local s = m.newRandomGenerator()
  s:setSeed(unpack(row.args))
  t.eq(s:random(), r:random())
end)

t.each("seeds that are not finite", {
  { name = "nan", args = { nan } },
  { name = "inf", args = { inf } },
  { name = "high half -inf", args = { 1, -inf } },
}, function(row)
  t.raises(function() m.newRandomGenerator(unpack(row.args)) end, "invalid random seed")
  t.raises(function() m.newRandomGenerator():setSeed(unpack(row.args)) end, "invalid random seed")
end)

t.case("state text round trip reproduces the following values", function()
  local r = m.newRandomGenerator(1234)
  r:random()
  local state = r:getState()
  t.eq(#state, 18)
  local a = { r:random(), r:random(), r:random(100) }
  r:setState(state)
  t.same({ r:random(), r:random(), r:random(100) }, a)
end)

t.each("invalid state text", { { "0x" }, { "12" }, { "" }, { "0xzz" }, { "0x12345678901234567" } }, function(row)
  t.raises(function() m.newRandomGenerator():setState(row[1]) end, "Invalid random state: " .. row[1])
end)

t.case("a cached normal survives reseeding", function()
  local a, b = m.newRandomGenerator(5), m.newRandomGenerator(5)
  a:randomNormal()
  b:randomNormal()
  local cached = b:randomNormal()
  a:setSeed(99)
  t.eq(a:randomNormal(), cached)
end)

t.case("randomNormal scales and shifts", function()
  local a, b = m.newRandomGenerator(8), m.newRandomGenerator(8)
  t.near(a:randomNormal(3, 10), b:randomNormal() * 3 + 10, 1e-9)
  t.near(a:randomNormal(3, 10), b:randomNormal() * 3 + 10, 1e-9)
end)

t.case("integer ranges", function()
  local r = m.newRandomGenerator(77)
  local seen = {}
  for _ = 1, 2000 do
    local v = r:random(3)
    t.ok(v == 1 or v == 2 or v == 3, "random(3) gave " .. v)
    seen[v] = true
    local w = r:random(-2, 2)
    t.ok(w >= -2 and w <= 2 and w == math.floor(w), "random(-2, 2) gave " .. w)
    seen["w" .. w] = true
  end
  t.ok(seen[1] and seen[2] and seen[3] and seen["w-2"] and seen["w2"], "every value occurs")

  local a, b = m.newRandomGenerator(3), m.newRandomGenerator(3)
  local x = a:random()
  t.eq(b:random(10, 20), math.floor(x * 11) + 10)
end)

t.case("random argument errors point at the caller", function()
  local r = m.newRandomGenerator()
  local here = debug.getinfo(1, "S").short_src
  local err = t.raises(function() r:random("a") end, "bad argument #1 to 'random' (number expected)")
  t.ok(err:find(here, 1, true) == 1, err)
  err = t.raises(function() r:random(1, {}) end, "bad argument #2 to 'random' (number expected)")
  t.ok(err:find(here, 1, true) == 1, err)
  err = t.raises(function() m.random(1, "x") end, "bad argument #2 to 'random' (number expected)")
  t.ok(err:find(here, 1, true) == 1, err)
end)

t.case("random on something that is not a generator raises", function()
  local r = m.newRandomGenerator()
  t.raises(function() r.random({}) end, "RandomGenerator")
  t.raises(function() r.random(m.newBezierCurve(0, 0, 1, 1)) end, "RandomGenerator")
end)

t.case("the module's functions use the global generator", function()
  m.setRandomSeed(42)
  local g = m._getRandomGenerator()
  t.eq(g, m._getRandomGenerator())
  local low, high = m.getRandomSeed()
  t.eq(low, 42)
  t.eq(high, 0)
  local r = m.newRandomGenerator(42)
  t.eq(m.random(), r:random())
  t.eq(m.random(6), r:random(6))
  t.eq(m.getRandomState(), r:getState())
  t.eq(m.randomNormal(2, 1), r:randomNormal(2, 1))
  local state = m.getRandomState()
  m.setRandomState(state)
  t.eq(m.getRandomState(), state)
end)

-- Bezier curves -------------------------------------------------------------

t.case("render and renderSegment sizes", function()
  local c = m.newBezierCurve(0, 0, 50, 100, 100, 0)
  t.eq(#c:render() / 2, 65)
  t.eq(#c:render(5) / 2, 65)
  t.eq(#c:render(0) / 2, 3)
  t.eq(#c:render(2) / 2, 9)
  t.eq(#c:renderSegment(0.5, 0.5), 0)
  t.eq(#c:renderSegment(0.75, 0.25) / 2, 65)
  local seg = c:renderSegment(0, 0.5)
  local all = c:render()
  t.eq(#seg / 2, math.floor(0.5 * 65 + 0.5))
  t.eq(seg[1], all[1])
  t.eq(seg[#seg], all[#seg])
  -- Parameters outside 0 to 1 stay within the rendered points.
  t.eq(#c:renderSegment(-1, 2) / 2, 65)
end)

t.case("evaluate, derivative and segment of a quadratic", function()
  local c = m.newBezierCurve({ 0, 0, 50, 100, 100, 0 })
  t.eq(c:getDegree(), 2)
  local x, y = c:evaluate(0.5)
  t.near(x, 50, 1e-4)
  t.near(y, 50, 1e-4)
  x, y = c:evaluate(1)
  t.same({ x, y }, { 100, 0 })

  local d = c:getDerivative()
  t.eq(d:getControlPointCount(), 2)
  t.same({ d:getControlPoint(1) }, { 100, 200 })
  t.same({ d:getControlPoint(2) }, { 100, -200 })

  local s = c:getSegment(0.25, 0.75)
  t.eq(s:getDegree(), 2)
  local sx, sy = s:evaluate(0)
  local ex, ey = c:evaluate(0.25)
  t.near(sx, ex, 1e-3)
  t.near(sy, ey, 1e-3)
  sx, sy = s:evaluate(1)
  ex, ey = c:evaluate(0.75)
  t.near(sx, ex, 1e-3)
  t.near(sy, ey, 1e-3)
  sx, sy = s:evaluate(0.5)
  ex, ey = c:evaluate(0.5)
  t.near(sx, ex, 1e-3)
  t.near(sy, ey, 1e-3)
end)

t.case("control point indices wrap", function()
  local c = m.newBezierCurve(1, 1, 2, 2, 3, 3, 99) -- the odd 99 is ignored
  t.eq(c:getControlPointCount(), 3)
  t.same({ c:getControlPoint(-1) }, { 3, 3 })
  t.same({ c:getControlPoint(0) }, { 1, 1 })
  t.same({ c:getControlPoint(4) }, { 1, 1 })
  t.same({ c:getControlPoint(-4) }, { 3, 3 })
  c:insertControlPoint(9, 9) -- before the last point
  t.same({ c:getControlPoint(3) }, { 9, 9 })
  t.same({ c:getControlPoint(4) }, { 3, 3 })
  c:insertControlPoint(7, 7, 5) -- one past the end: appended
  t.same({ c:getControlPoint(5) }, { 7, 7 })
  c:setControlPoint(-1, 8, 8)
  t.same({ c:getControlPoint(5) }, { 8, 8 })
  c:removeControlPoint(1)
  t.same({ c:getControlPoint(1) }, { 2, 2 })
  t.eq(c:getControlPointCount(), 4)
end)

t.case("translate, rotate and scale", function()
  local c = m.newBezierCurve(1, 0, 2, 0)
  c:translate(1, 1)
  t.same({ c:getControlPoint(1) }, { 2, 1 })
  c:scale(2, 2, 1)
  t.same({ c:getControlPoint(2) }, { 4, 1 })
  c:rotate(math.pi / 2, 2, 1)
  local x, y = c:getControlPoint(2)
  t.near(x, 2, 1e-5)
  t.near(y, 3, 1e-5)
end)

t.each("curves with too few points raise", {
  { name = "evaluate", fn = function(c) return c:evaluate(0.5) end, err = "Not enough control points" },
  { name = "render", fn = function(c) return c:render() end, err = "Not enough control points" },
  { name = "renderSegment", fn = function(c) return c:renderSegment(0, 1) end, err = "Not enough control points" },
  { name = "getDerivative", fn = function(c) return c:getDerivative() end, err = "Cannot derive a curve of degree < 1." },
  { name = "getSegment", fn = function(c) return c:getSegment(0, 0.5) end, err = "Not enough control points" },
  { name = "getControlPoint", fn = function(c) return c:getControlPoint(1) end, err = "no control points" },
  { name = "setControlPoint", fn = function(c) return c:setControlPoint(2, 0, 0) end, err = "no control points" },
  { name = "removeControlPoint", fn = function(c) return c:removeControlPoint(-1) end, err = "no control points" },
}, function(row)
  local empty = m.newBezierCurve()
  t.eq(empty:getControlPointCount(), 0)
  t.raises(function() row.fn(empty) end, row.err)
  -- The empty curve still takes points.
  empty:insertControlPoint(1, 2, 5)
  t.same({ empty:getControlPoint(1) }, { 1, 2 })
end)

t.case("one point: evaluate and derivative raise, a segment is the point", function()
  local c = m.newBezierCurve(3, 4)
  t.raises(function() c:evaluate(0) end, "Invalid Bezier curve: Not enough control points.")
  t.raises(function() c:getDerivative() end, "Cannot derive a curve of degree < 1.")
  t.same({ c:getSegment(0, 1):getControlPoint(1) }, { 3, 4 })
end)

t.each("parameter errors", {
  { fn = function(c) return c:evaluate(1.5) end, err = "Invalid evaluation parameter: must be between 0 and 1" },
  { fn = function(c) return c:evaluate(0 / 0) end, err = "Invalid evaluation parameter: must be between 0 and 1" },
  { fn = function(c) return c:getSegment(-0.1, 0.5) end, err = "Invalid segment parameters: must be between 0 and 1" },
  { fn = function(c) return c:getSegment(0.2, 1.1) end, err = "Invalid segment parameters: must be between 0 and 1" },
  { fn = function(c) return c:getSegment(0.5, 0.5) end, err = "Invalid segment parameters: t1 must be smaller than t2" },
  { fn = function(c) return c:getControlPoint(0 / 0) end, err = "invalid control point index" },
  { fn = function(c) return c:render(40) end, err = "Invalid curve render depth" },
}, function(row)
  t.raises(function() row.fn(m.newBezierCurve(0, 0, 1, 1, 2, 0)) end, row.err)
end)

-- Triangulation and convexity -------------------------------------------------

local function area(poly)
  local a = 0
  for i = 1, #poly, 2 do
    local j = i + 2 > #poly and 1 or i + 2
    a = a + poly[i] * poly[j + 1] - poly[j] * poly[i + 1]
  end
  return math.abs(a) / 2
end

t.each("triangulation covers the polygon", {
  { name = "square", poly = { 0, 0, 10, 0, 10, 10, 0, 10 }, count = 2 },
  { name = "square clockwise", poly = { 0, 0, 0, 10, 10, 10, 10, 0 }, count = 2 },
  { name = "triangle", poly = { 0, 0, 5, 0, 0, 5 }, count = 1 },
  { name = "concave L", poly = { 0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20 }, count = 4 },
  { name = "arrow", poly = { 0, 0, 10, 5, 0, 10, 3, 5 }, count = 2 },
  { name = "collinear point on an edge", poly = { 0, 0, 5, 0, 10, 0, 10, 10, 0, 10 }, count = 3 },
}, function(row)
  local tris = m.triangulate(row.poly)
  t.eq(#tris, row.count)
  local total = 0
  for _, tri in ipairs(tris) do
    t.eq(#tri, 6)
    total = total + area(tri)
  end
  t.near(total, area(row.poly), 1e-6)
  t.same(m.triangulate(unpack(row.poly)), tris)
end)

t.each("self-intersecting outlines without an ear raise", {
  { name = "figure eight", poly = { 0, 0, 10, 0, 10, 10, 20, 10, 20, 20, 10, 20, 10, -10, 0, -10 } },
  { name = "crossing spiral", poly = { 0, 0, 30, 0, 30, 30, 0, 30, 0, 10, 20, 10, 20, 20, 10, 20, 10, -10 } },
}, function(row)
  t.raises(function() m.triangulate(row.poly) end, "Cannot triangulate polygon.")
end)

t.each("triangulate needs three vertices", { { {} }, { { 0, 0, 1, 1 } }, { { 0, 0, 1, 1, 2 } } }, function(row)
  t.raises(function() m.triangulate(row[1]) end, "Need at least 3 vertices to triangulate")
end)

t.each("convexity", {
  { name = "square", poly = { 0, 0, 1, 0, 1, 1, 0, 1 }, convex = true },
  { name = "square clockwise", poly = { 0, 0, 0, 1, 1, 1, 1, 0 }, convex = true },
  { name = "straight turn", poly = { 0, 0, 1, 0, 2, 0, 2, 2 }, convex = true },
  { name = "arrow", poly = { 0, 0, 10, 5, 0, 10, 3, 5 }, convex = false },
  { name = "two points", poly = { 0, 0, 1, 1 }, convex = false },
}, function(row)
  t.eq(m.isConvex(row.poly), row.convex)
  t.eq(m.isConvex(unpack(row.poly)), row.convex)
end)

-- Gamma -----------------------------------------------------------------------

t.case("gammaToLinear of the usual components", function()
  local r, g, b, a = m.gammaToLinear(255, 128, 0, 77)
  t.near(r, 255, 1e-3)
  t.near(g, 55.0, 0.1)
  t.eq(b, 0)
  t.eq(a, 77)
  t.same({ m.gammaToLinear({ 255, 128, 0, 77 }) }, { m.gammaToLinear(255, 128, 0, 77) })
  t.eq(select("#", m.gammaToLinear(10)), 1)
  t.eq(select("#", m.gammaToLinear(10, 20)), 2)
  t.eq(select("#", m.linearToGamma(1, 2, 3, 4, 5)), 4)
end)

t.case("linearToGamma undoes gammaToLinear", function()
  for c = 0, 255, 15 do
    t.near(m.linearToGamma(m.gammaToLinear(c)), c, 1e-2)
  end
  t.near(m.linearToGamma(55.0), 128, 0.1)
end)

t.each("gamma of NaN and infinities is defined", {
  { name = "nan", v = nan }, { name = "inf", v = inf }, { name = "-inf", v = -inf },
}, function(row)
  for _, f in ipairs({ m.gammaToLinear, m.linearToGamma }) do
    local r, g, b, a = f(row.v, row.v, row.v, row.v)
    t.eq(type(r), "number")
    if row.v ~= row.v then
      t.ok(r ~= r, "NaN stays NaN")
    else
      t.eq(r, row.v) -- the conversions keep the sign and size of infinities
    end
    t.ok(a ~= a or a == row.v, "alpha passes through")
  end
end)

t.case("gamma argument errors", function()
  t.raises(function() m.gammaToLinear() end, "bad argument #1")
  t.raises(function() m.gammaToLinear("x") end, "bad argument #1")
  t.raises(function() m.gammaToLinear({ 1, "x" }) end, "element 2")
end)

-- Noise -----------------------------------------------------------------------

t.case("noise at the origin and at lattice points", function()
  t.eq(m.noise(0), 0.5)
  t.eq(m.noise(0, 0), 0.5)
  t.eq(m.noise(1, 2, 3), 0.5)
  t.eq(m.noise(-4, 7, 0, 12), 0.5)
  t.eq(m.noise(1, 2, 3, 4, 5), m.noise(1, 2, 3, 4))
  t.eq(m.noise(1.25, 2.5, 3.75, 4.5, 99), m.noise(1.25, 2.5, 3.75, 4.5))
end)

t.case("noise stays in 0 to 1, varies and repeats", function()
  local r = m.newRandomGenerator(11)
  for dims = 1, 4 do
    local lo, hi = 1, 0
    for _ = 1, 3000 do
      local c = {}
      for k = 1, dims do c[k] = (r:random() - 0.5) * 200 end
      local v = m.noise(unpack(c))
      t.ok(v >= 0 and v <= 1, "noise" .. dims .. " gave " .. v)
      t.eq(m.noise(unpack(c)), v)
      lo, hi = math.min(lo, v), math.max(hi, v)
    end
    t.ok(hi - lo > 0.5, "noise" .. dims .. " spans " .. lo .. " to " .. hi)
  end
end)

t.case("noise values that do not depend on the implementation's float path", function()
  -- 1D simplex at x = 0.5: both corners weigh (3/4)^4 with the gradients
  -- of perm[0] = 151 and perm[1] = 160.
  local w = (0.75 ^ 2) ^ 2
  local g0 = 1 + (151 % 16) % 8; if (151 % 16) >= 8 then g0 = -g0 end
  local g1 = 1 + (160 % 16) % 8; if (160 % 16) >= 8 then g1 = -g1 end
  local expected = 0.395 * (w * g0 * 0.5 + w * g1 * -0.5) * 0.5 + 0.5
  t.near(m.noise(0.5), expected, 1e-6)
end)

t.each("noise of NaN, infinities and huge values is defined", {
  { name = "nan 1d", args = { nan }, mid = true },
  { name = "inf 2d", args = { 1.5, inf }, mid = true },
  { name = "-inf 3d", args = { -inf, 0.5, 0.5 }, mid = true },
  { name = "nan 4d", args = { 0.5, 0.5, 0.5, nan }, mid = true },
  { name = "huge 1d", args = { 1e30 } },
  { name = "huge 2d", args = { -3e38, 1e20 } },
  { name = "huge 3d", args = { 1e30, -1e30, 2 ^ 40 } },
  { name = "huge 4d", args = { 1e30, 2 ^ 31, -2 ^ 31, 2 ^ 63 } },
}, function(row)
  local v = m.noise(unpack(row.args))
  t.ok(v >= 0 and v <= 1, "gave " .. tostring(v))
  if row.mid then t.eq(v, 0.5) end
end)

t.case("noise argument errors", function()
  t.raises(function() m.noise() end, "bad argument #1")
  t.raises(function() m.noise(1, "a") end, "bad argument #2")
  t.raises(function() m.noise(1, 2, 3, {}) end, "bad argument #4")
end)

return t.done()
