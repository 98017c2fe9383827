-- voze.graphics state: what is stored, what is checked, and what happens
-- without a context.
local t = require("vtest")
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.graphics

t.case("before a window exists, state is stored and nothing reaches GL", function()
  t.eq(g.isCreated(), false)
  t.eq(g.isActive(), false)
  g.setColor(10, 20, 30)
  t.same({ g.getColor() }, { 10, 20, 30, 255 })
  g.setBlendMode("add")
  t.same({ g.getBlendMode() }, { "add", "alphamultiply" })
  g.setScissor(1, 2, 3, 4)
  t.same({ g.getScissor() }, { 1, 2, 3, 4 })
  g.setStencilTest("greater", 1)
  t.same({ g.getStencilTest() }, { "greater", 1 })
  g.push("all")
  g.translate(5, 5)
  g.pop()
  g.clear()
  g.present()
  g.reset()
  t.same({ g.getColor() }, { 255, 255, 255, 255 })
  t.eq(g.getScissor(), nil)
end)

t.each("factories need a window", {
  { name = "newCanvas", args = { 4, 4 } },
  { name = "newShader", args = { "vec4 effect(vec4 c, Image t, vec2 a, vec2 b) { return c; }" } },
  { name = "newImage", args = { H.image.newImageData(2, 2) } },
  { name = "newQuad", args = { 0, 0, 1, 1, 2, 2 } },
}, function(row)
  t.raises(function() g[row.name](unpack(row.args)) end, "voze.graphics cannot function without a window!")
end)

t.case("a screenshot needs a window", function()
  t.raises(function() g.newScreenshot() end)
end)

H.open(64, 64)

t.case("the window hands its drawable to the module", function()
  t.eq(g.isCreated(), true)
  t.eq(g.isActive(), true)
  t.same({ g.getDimensions() }, { 64, 64 })
  t.eq(g.getWidth(), 64)
  t.eq(g.getHeight(), 64)
  local name = g.getRendererInfo()
  t.eq(name, "OpenGL ES")
end)

t.each("enumeration errors", {
  { fn = function() g.setBlendMode("nope") end, msg = "Invalid blend mode: nope" },
  { fn = function() g.setBlendMode("alpha", "nope") end, msg = "Invalid blend alpha mode: nope" },
  { fn = function() g.setLineStyle("dotted") end, msg = "Invalid line style: dotted" },
  { fn = function() g.setLineJoin("round") end, msg = "Invalid line join mode: round" },
  { fn = function() g.setDefaultFilter("cubic") end, msg = "Invalid filter mode: cubic" },
  { fn = function() g.setStencilTest("bigger", 1) end, msg = "Invalid compare mode: bigger" },
  { fn = function() g.stencil(function() end, "add") end, msg = "Invalid stencil draw action: add" },
  { fn = function() g.push("some") end, msg = "Invalid graphics stack type: some" },
  { fn = function() g.newCanvas(4, 4, "rgba9") end, msg = "Invalid Canvas format: rgba9" },
  { fn = function() g.setScissor(0, 0, -1, 4) end, msg = "Can't set scissor with negative width and/or height." },
}, function(row)
  t.raises(row.fn, row.msg)
end)

t.case("lighten and darken need premultiplied alpha", function()
  t.raises(function() g.setBlendMode("lighten") end,
    "The 'lighten' blend mode must be used with premultiplied alpha.")
  t.raises(function() g.setBlendMode("darken", "alphamultiply") end,
    "The 'darken' blend mode must be used with premultiplied alpha.")
  g.setBlendMode("alpha")
  t.same({ g.getBlendMode() }, { "alpha", "alphamultiply" }, "a failed call keeps the previous mode")
  g.setBlendMode("lighten", "premultiplied")
  t.same({ g.getBlendMode() }, { "lighten", "premultiplied" })
  g.setBlendMode("alpha")
end)

t.case("push saves the transform only; push('all') saves the state", function()
  g.setColor(255, 255, 255)
  g.push()
  g.setColor(1, 2, 3)
  g.pop()
  t.same({ g.getColor() }, { 1, 2, 3, 255 })

  g.push("all")
  g.setColor(9, 9, 9, 9)
  g.setBlendMode("multiply")
  g.setScissor(0, 0, 5, 5)
  g.setLineWidth(7)
  g.pop()
  t.same({ g.getColor() }, { 1, 2, 3, 255 })
  t.same({ g.getBlendMode() }, { "alpha", "alphamultiply" })
  t.eq(g.getScissor(), nil)
  t.eq(g.getLineWidth(), 1)
  g.reset()
end)

t.case("stack depth limits", function()
  for _ = 1, 64 do g.push() end
  t.raises(function() g.push() end, "Maximum stack depth reached (more pushes than pops?)")
  for _ = 1, 64 do g.pop() end
  t.raises(function() g.pop() end, "Minimum stack depth reached (more pops than pushes?)")
end)

t.each("intersectScissor", {
  { name = "no scissor", start = nil, rect = { 10, 10, 100, 100 }, want = { 10, 10, 100, 100 } },
  { name = "disjoint", start = { 10, 10, 100, 100 }, rect = { 200, 200, 10, 10 }, want = { 200, 200, 0, 0 } },
  { name = "overlap", start = { 0, 0, 20, 20 }, rect = { 10, 5, 20, 20 }, want = { 10, 5, 10, 15 } },
  { name = "inside", start = { 0, 0, 64, 64 }, rect = { 1, 2, 3, 4 }, want = { 1, 2, 3, 4 } },
  { name = "huge", start = { 5, 5, 10, 10 }, rect = { -2147483647, -2147483647, 2147483647, 2147483647 },
    want = { 5, 5, 0, 0 } },
  { name = "huge from none", start = nil, rect = { 2147483000, 0, 2147483647, 10 }, want = { 2147483000, 0, 647, 10 } },
}, function(row)
  if row.start then g.setScissor(unpack(row.start)) else g.setScissor() end
  g.intersectScissor(unpack(row.rect))
  t.same({ g.getScissor() }, row.want)
  g.setScissor()
end)

local multi = g.getSystemLimits().multicanvas >= 2

t.case("clear needs one colour per active canvas", function()
  if not multi then return t.skip("one canvas at a time on this context") end
  local a, b = g.newCanvas(8, 8), g.newCanvas(8, 8)
  g.setCanvas(a, b)
  t.raises(function() g.clear({ 1, 2, 3 }) end,
    "Number of clear colors must match the number of active canvases (2)")
  g.clear({ 255, 0, 0 }, {})
  g.setCanvas()
  -- An empty table leaves its canvas as it was (transparent black here).
  H.pixelIs(t, a:newImageData(), 1, 1, { 255, 0, 0, 255 })
  H.pixelIs(t, b:newImageData(), 1, 1, { 0, 0, 0, 0 })
end)

t.case("getCanvas returns each active canvas, or nil for the screen", function()
  t.eq(g.getCanvas(), nil)
  local a, b = g.newCanvas(8, 8), g.newCanvas(8, 8)
  g.setCanvas(a)
  t.eq(g.getCanvas(), a)
  if multi then
    g.setCanvas({ a, b })
    local x, y = g.getCanvas()
    t.ok(rawequal(x, a) and rawequal(y, b))
  end
  g.setCanvas({})
  t.eq(g.getCanvas(), nil)
  g.setCanvas(a)
  g.setCanvas(nil)
  t.eq(g.getCanvas(), nil)
end)

t.case("canvases of different sizes cannot be active together", function()
  if not multi then return t.skip("one canvas at a time on this context") end
  t.raises(function() g.setCanvas(g.newCanvas(10, 10), g.newCanvas(10, 5)) end,
    "All canvases must have the same dimensions.")
  g.setCanvas()
end)

t.case("a canvas cannot be drawn into itself", function()
  local c = g.newCanvas(8, 8)
  g.setCanvas(c)
  t.raises(function() g.draw(c) end, "Cannot draw a Canvas to itself.")
  g.setCanvas()
end)

t.case("draw with a nil quad but more arguments names the Quad", function()
  local c = g.newCanvas(8, 8)
  t.raises(function() g.draw(c, nil, 1) end, "Quad expected")
end)

t.case("wireframe stays off on OpenGL ES", function()
  g.setWireframe(true)
  t.eq(g.isWireframe(), false)
end)

t.case("colour mask", function()
  g.setColorMask(true, false, true)
  t.same({ g.getColorMask() }, { true, false, true, false })
  g.setColorMask()
  t.same({ g.getColorMask() }, { true, true, true, true })
end)

t.case("line, point and filter settings", function()
  g.setLineWidth(3)
  g.setLineStyle("rough")
  g.setLineJoin("bevel")
  g.setPointSize(4)
  t.eq(g.getLineWidth(), 3)
  t.eq(g.getLineStyle(), "rough")
  t.eq(g.getLineJoin(), "bevel")
  t.eq(g.getPointSize(), 4)
  g.setDefaultFilter("nearest", "linear", 4)
  local mn, mg, an = g.getDefaultFilter()
  t.eq(mn, "nearest"); t.eq(mg, "linear"); t.ok(an >= 1)
  g.setDefaultMipmapFilter("linear", 0.5)
  t.same({ g.getDefaultMipmapFilter() }, { "linear", 0.5 })
  g.setDefaultMipmapFilter()
  t.same({ g.getDefaultMipmapFilter() }, { "none", 0 })
  g.reset()
  t.eq(g.getLineStyle(), "smooth")
  t.same({ g.getDefaultFilter() }, { "linear", "linear", 1 })
end)

t.case("capability tables name every entry", function()
  local f = g.getCanvasFormats()
  local n = 0
  for _, v in pairs(f) do n = n + 1; t.eq(type(v), "boolean") end
  t.eq(n, 17)
  t.eq(f.normal, true)
  t.eq(f.rgba4, true)

  n = 0
  for k, v in pairs(g.getCompressedImageFormats()) do n = n + 1; t.ne(k, "unknown"); t.eq(type(v), "boolean") end
  t.eq(n, 36)

  local s = g.getSupported()
  t.eq(type(s.multicanvasformats), "boolean")
  t.eq(type(s.clampzero), "boolean")
  t.eq(type(s.lighten), "boolean")

  local l = g.getSystemLimits()
  t.ok(l.texturesize >= 2048)
  t.ok(l.multicanvas >= 1)
  t.ok(l.pointsize >= 1)
  t.ok(l.canvasmsaa >= 0)
end)

t.case("getStats counts draws, switches and live objects", function()
  collectgarbage()
  collectgarbage()
  g.present()
  local before = g.getStats()
  t.eq(before.drawcalls, 0)
  local c = g.newCanvas(8, 8)
  local stats = g.getStats()
  t.eq(stats.canvases, before.canvases + 1)
  t.eq(stats.texturememory, before.texturememory + 8 * 8 * 4)
  g.setCanvas(c)
  g.setCanvas()
  -- Two draws of one texture are batched into one GL draw; switching the
  -- batching off makes one each.
  g.draw(c)
  g.draw(c, 10, 10)
  stats = g.getStats()
  t.eq(stats.drawcalls, 1)
  t.ok(stats.canvasswitches >= 2)
  g._setBatching(false)
  g.draw(c)
  g.draw(c, 10, 10)
  g._setBatching(true)
  t.eq(g.getStats().drawcalls, 3)
  g.present()
  t.eq(g.getStats().drawcalls, 0)
  c = nil
  collectgarbage()
  collectgarbage()
  t.eq(g.getStats().canvases, before.canvases)
  t.eq(g.getStats().texturememory, before.texturememory)
end)

t.case("objects survive the window being made again", function()
  local c = g.newCanvas(16, 16)
  local s = g.newShader("vec4 effect(vec4 c, Image t, vec2 a, vec2 b) { return c; }")
  H.window.setMode(32, 32)
  t.same({ g.getDimensions() }, { 32, 32 })
  g.setShader(s)
  g.setCanvas(c)
  g.clear(1, 2, 3)
  g.setCanvas()
  g.draw(c)
  g.setShader()
  t.eq(c:getWidth(), 16)
  H.window.close()
  t.eq(g.isCreated(), false)
  g.setColor(5, 6, 7)
  H.window.setMode(64, 64)
  t.same({ g.getColor() }, { 5, 6, 7, 255 })
  g.draw(c)
  g.reset()
end)

t.each("argument errors name the function and the argument", {
  { f = function() g.newImage() end, msg = "bad argument #1 to 'newImage'" },
  { f = function() g.newImage(true) end, msg = "bad argument #1 to 'newImage'" },
  { f = function() g.setCanvas({ g.newCanvas(4, 4), 5 }) end,
    msg = "bad argument #1 to 'setCanvas' (Canvas expected for element 2, got number)" },
  { f = function() g.setColor({ 1, "x", 3 }) end,
    msg = "bad argument #1 to 'setColor' (number expected for element 2, got string)" },
  { f = function() g.setBackgroundColor(1, 2, 3, "x") end, msg = "bad argument #4 to 'setBackgroundColor'" },
  { f = function() H.window.setMode(10, 10, { fullscreentype = 5 }) end,
    msg = "bad argument #3 to 'setMode' (string expected for field 'fullscreentype', got number)" },
  { f = function() H.window.showMessageBox("a", "b", { "ok", 3 }) end,
    msg = "bad argument #3 to 'showMessageBox' (string expected for element 2, got number)" },
  { f = function()
      local s = g.newShader("extern vec3 v; vec4 effect(vec4 c, Image t, vec2 a, vec2 b) { return vec4(v, 1.0); }")
      s:send("v", { 1, "x", 3 })
    end, msg = "bad argument #2 to 'send' (number expected for element 2, got string)" },
}, function(row)
  t.raises(row.f, row.msg)
end)

return t.done()
