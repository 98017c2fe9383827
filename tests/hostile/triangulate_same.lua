-- voze.math.triangulate searches the reflex vertices through an index; its
-- triangles must be exactly those of the plain ear clipping, which this file
-- restates in Lua. Integer coordinates keep every product exact in the
-- engine's single precision, so the plain Lua arithmetic decides alike.
local t = require("vtest")
require("voze.math")

local function turn(a, b, c)
  return (b[1] - a[1]) * (c[2] - b[2]) - (b[2] - a[2]) * (c[1] - b[1])
end

local function sameSide(a, b, c, d)
  local px, py = d[1] - c[1], d[2] - c[2]
  local l = px * (a[2] - c[2]) - py * (a[1] - c[1])
  local m = px * (b[2] - c[2]) - py * (b[1] - c[1])
  return l * m >= 0
end

local function inTriangle(p, a, b, c)
  return sameSide(p, a, b, c) and sameSide(p, b, a, c) and sameSide(p, c, a, b)
end

local function plain(pts)
  local n = #pts
  if n == 3 then return { { pts[1], pts[2], pts[3] } } end
  local nxt, prv = {}, {}
  local left = 1
  for i = 1, n do
    nxt[i], prv[i] = i % n + 1, (i - 2) % n + 1
    local l, p = pts[left], pts[i]
    if p[1] < l[1] or (p[1] == l[1] and p[2] < l[2]) then left = i end
  end
  if turn(pts[prv[left]], pts[left], pts[nxt[left]]) < 0 then nxt, prv = prv, nxt end
  local reflex = {}
  for i = 1, n do
    if turn(pts[prv[i]], pts[i], pts[nxt[i]]) < 0 then reflex[i] = true end
  end
  local tris, count, cur, skipped = {}, n, 2, 0
  while count > 3 do
    local a, c = prv[cur], nxt[cur]
    local ear = turn(pts[a], pts[cur], pts[c]) >= 0
    if ear then
      for r in pairs(reflex) do
        if r ~= a and r ~= cur and r ~= c and inTriangle(pts[r], pts[a], pts[cur], pts[c]) then ear = false break end
      end
    end
    if ear then
      tris[#tris + 1] = { pts[a], pts[cur], pts[c] }
      nxt[a], prv[c] = c, a
      reflex[cur] = nil
      count, skipped = count - 1, 0
    else
      skipped = skipped + 1
      if skipped > count then return nil end
    end
    cur = c
  end
  tris[#tris + 1] = { pts[prv[cur]], pts[cur], pts[nxt[cur]] }
  return tris
end

local function flat(tris)
  local out = {}
  for _, tri in ipairs(tris) do
    out[#out + 1] = { tri[1][1], tri[1][2], tri[2][1], tri[2][2], tri[3][1], tri[3][2] }
  end
  return out
end

-- Stars, combs and noisy circles: many reflex vertices, some collinear runs.
local function shape(kind, n, seed)
  local rnd = voze.math.newRandomGenerator(seed)
  local pts = {}
  for i = 0, n - 1 do
    local a = i / n * 2 * math.pi
    local r = 100
    if kind == "star" then r = (i % 2 == 0) and 100 or 40
    elseif kind == "noisy" then r = 60 + rnd:random(0, 40)
    elseif kind == "steps" then r = 40 * rnd:random(1, 3)
    end
    pts[#pts + 1] = { math.floor(r * math.cos(a) + 0.5), math.floor(r * math.sin(a) + 0.5) }
  end
  if kind == "comb" then
    pts = {}
    for i = 0, n - 1 do pts[#pts + 1] = { i * 4, (i % 2 == 0) and 0 or 30 } end
    pts[#pts + 1] = { (n - 1) * 4, -20 }
    pts[#pts + 1] = { 0, -20 }
  end
  return pts
end

local rows = {}
for _, kind in ipairs({ "star", "noisy", "steps", "comb", "circle" }) do
  for _, n in ipairs({ 5, 12, 40, 200 }) do
    for seed = 1, 3 do
      rows[#rows + 1] = { name = kind .. " " .. n .. " #" .. seed, pts = shape(kind, n, seed) }
    end
  end
end

t.each("indexed ear clipping gives the plain one's triangles", rows, function(c)
  local args = {}
  for _, p in ipairs(c.pts) do args[#args + 1] = p[1]; args[#args + 1] = p[2] end
  local expected = plain(c.pts)
  local ok, got = pcall(voze.math.triangulate, args)
  if expected == nil then
    t.eq(ok, false)
    t.ok(tostring(got):find("Cannot triangulate polygon.", 1, true), tostring(got))
  else
    t.eq(ok, true, tostring(got))
    t.same(got, flat(expected))
  end
end)

return t.done()
