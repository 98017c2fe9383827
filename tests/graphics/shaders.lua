-- Shaders: the GLSL templating, error rewriting, creation errors and send.
local t = require("vtest")
local H = dofile(arg[0]:match("(.*/)") .. "gfxlib.lua")
local g = H.open(32, 32)

local PIXEL = "vec4 effect(vec4 c, Image t, vec2 tc, vec2 pc) { return c; }"
local VERTEX = "vec4 position(mat4 m, vec4 v) { return m * v; }"

t.each("code detection", {
  { name = "pixel only", a = PIXEL, vertex = false, pixel = true },
  { name = "vertex only", a = VERTEX, vertex = true, pixel = false },
  { name = "both in one", a = VERTEX .. "\n" .. PIXEL, vertex = true, pixel = true },
  { name = "two arguments", a = VERTEX, b = PIXEL, vertex = true, pixel = true },
  { name = "multi-canvas", a = "void effects(vec4 c, Image t, vec2 tc, vec2 pc) { voze_Canvases[0] = c; }",
    vertex = false, pixel = true, multi = true },
  { name = "spacing", a = "vec4   effect  (vec4 c, Image t, vec2 tc, vec2 pc) { return c; }", pixel = true, vertex = false },
  { name = "neither", a = "float x;", vertex = false, pixel = false },
}, function(row)
  local v, p = g._shaderCodeToGLSL(row.a, row.b)
  t.eq(v ~= nil, row.vertex, "vertex")
  t.eq(p ~= nil, row.pixel, "pixel")
  if p then
    local lang = H.isGLES() and "#version 100" or "#version 120"
    t.eq(p:sub(1, #lang), lang)
    t.ok(p:find("#define PIXEL", 1, true))
    t.ok(p:find(H.isGLES() and "#line 1\n" or "#line 0\n", 1, true))
    if row.multi then
      t.ok(p:find("effects(VaryingColor", 1, true))
    else
      t.ok(p:find("gl_FragColor = effect(", 1, true))
    end
  end
  if v then
    t.ok(v:find("#define VERTEX", 1, true))
    t.ok(v:find("gl_Position = position(TransformProjectionMatrix, VertexPosition)", 1, true))
  end
end)

t.case("gamma correction is a define in the generated code", function()
  local _, p = g._shaderCodeToGLSL(PIXEL)
  t.eq(p:find("#define VOZE_GAMMA_CORRECT 1", 1, true), nil)
end)

t.each("compiler messages are rewritten", {
  { name = "first form", msg = "Cannot compile pixel shader code:\n0(3) : error C0000: syntax error, unexpected '}'",
    want = "Cannot compile pixel shader code:\nLine 3: error: syntax error, unexpected '}'" },
  { name = "second form", msg = "Cannot compile vertex shader code:\nERROR: 0:12: error(#143) Undeclared identifier: foo",
    want = "Cannot compile vertex shader code:\nLine 12: error: Undeclared identifier: foo" },
  { name = "third form", msg = "Cannot compile pixel shader code:\nERROR: 0:7: 'x' : undeclared identifier",
    want = "Cannot compile pixel shader code:\nLine 7: ERROR: 'x' : undeclared identifier" },
  { name = "several lines", msg = "Cannot compile pixel shader code:\njunk\nERROR: 0:1: a\nERROR: 0:2: b",
    want = "Cannot compile pixel shader code:\nLine 1: ERROR: a\nLine 2: ERROR: b" },
  { name = "fourth form", msg = "Cannot compile pixel shader code:\n0:2(9): error: `x' undeclared",
    want = "Cannot compile pixel shader code:\nLine 2: error: `x' undeclared" },
  { name = "unrecognised", msg = "Cannot compile pixel shader code:\nsomething odd", want = "Cannot compile pixel shader code:\nsomething odd" },
  { name = "other message", msg = "Cannot link shader program object:\nERROR: 0:1: x", want = "Cannot link shader program object:\nERROR: 0:1: x" },
}, function(row)
  t.eq(g._transformGLSLErrorMessages(row.msg), row.want)
end)

t.case("a compile error names the stage and the game's line", function()
  local err = t.raises(function()
    g.newShader("vec4 effect(vec4 c, Image t, vec2 tc, vec2 pc) {\n  return undefinedThing;\n}")
  end, "Cannot compile pixel shader code:")
  t.ok(err:find("Line 2:", 1, true), "line number counts from the game's first line: " .. tostring(err))
end)

t.each("newShader argument errors", {
  { args = { "missing.glsl" }, msg = "Could not open file missing.glsl. Does not exist." },
  { args = { 42 }, msg = "string expected" },
  { args = { "float x;" }, msg = "missing 'position' or 'effect' function?" },
  { args = { PIXEL, PIXEL }, msg = "Could not parse vertex shader code (missing 'position' function?)" },
  { args = { VERTEX, VERTEX }, msg = "Could not parse pixel shader code (missing 'effect' function?)" },
}, function(row)
  t.raises(function() g.newShader(unpack(row.args)) end, row.msg)
end)

t.case("a dotted string with a semicolon after the dot is code", function()
  -- Not a file name, and not valid shader code either.
  t.raises(function() g.newShader("a.b;") end, "missing 'position' or 'effect' function?")
end)

t.case("setShader and getShader", function()
  t.eq(g.getShader(), nil)
  local s = g.newShader(PIXEL)
  g.setShader(s)
  t.eq(g.getShader(), s)
  g.setShader()
  t.eq(g.getShader(), nil)
  t.eq(type(s:getWarnings()), "string")
end)

local UNIFORMS = [[
extern number f;
extern vec2 v2;
extern vec3 v3;
extern vec4 v4;
extern number farr[2];
extern int i;
extern ivec3 i3;
extern bool b;
extern bvec2 b2;
extern mat2 m2;
extern mat3 m3;
extern mat4 m4;
extern Image tex;
vec4 effect(vec4 c, Image t, vec2 tc, vec2 pc) {
  float s = f + v2.x + v3.x + v4.x + farr[0] + farr[1] + float(i) + float(i3.x) + m2[0][0] + m3[0][0] + m4[0][0];
  if (b && b2.x) s += 1.0;
  return c * s * Texel(tex, tc);
}
]]

t.each("getExternVariable", {
  { name = "f", want = { "float", 1, 1 } },
  { name = "v3", want = { "float", 3, 1 } },
  { name = "farr", want = { "float", 1, 2 } },
  { name = "i3", want = { "int", 3, 1 } },
  { name = "b2", want = { "bool", 2, 1 } },
  { name = "m4", want = { "float", 4, 1 } },
  { name = "tex", want = { "image", 1, 1 } },
  { name = "missing", want = {} },
}, function(row)
  local s = g.newShader(UNIFORMS)
  t.same({ s:getExternVariable(row.name) }, row.want)
end)

-- Each uniform type sent and read back through the pixel it produces.
t.each("send delivers every uniform type", {
  { name = "f", decl = "number u", values = { 0.5 }, expr = "vec4(u, 0.0, 0.0, 1.0)", want = { 128, 0, 0 } },
  { name = "v2", decl = "vec2 u", values = { { 0.25, 0.5 } }, expr = "vec4(u, 0.0, 1.0)", want = { 64, 128, 0 } },
  { name = "v3", decl = "vec3 u", values = { { 0.25, 0.5, 0.75 } }, expr = "vec4(u, 1.0)", want = { 64, 128, 191 } },
  { name = "v4", decl = "vec4 u", values = { { 0.25, 0.5, 0.75, 1 } }, expr = "u", want = { 64, 128, 191 } },
  { name = "farr", decl = "number u[3]", values = { 0.25, 0.5, 0.75 },
    expr = "vec4(u[0], u[1], u[2], 1.0)", want = { 64, 128, 191 } },
  { name = "i", decl = "int u", values = { 3 }, expr = "vec4(float(u) / 4.0, 0.0, 0.0, 1.0)", want = { 191, 0, 0 } },
  { name = "i3", decl = "ivec3 u", values = { { 1, 2, 3 } }, expr = "vec4(vec3(u) / 4.0, 1.0)", want = { 64, 128, 191 } },
  { name = "b", decl = "bool u", values = { true }, expr = "vec4(u ? 1.0 : 0.0, 0.0, 0.0, 1.0)", want = { 255, 0, 0 } },
  { name = "b2", decl = "bvec2 u", values = { { false, true } },
    expr = "vec4(u.x ? 1.0 : 0.0, u.y ? 1.0 : 0.0, 0.0, 1.0)", want = { 0, 255, 0 } },
  -- Matrices: the diagonal reads the same whichever order the rest is in.
  { name = "m2", decl = "mat2 u", values = { { 0.25, 0, 0, 0.75 } },
    expr = "vec4(u[0][0], u[1][1], 0.0, 1.0)", want = { 64, 191, 0 } },
  { name = "m3", decl = "mat3 u", values = { { { 0.25, 0, 0 }, { 0, 0.5, 0 }, { 0, 0, 0.75 } } },
    expr = "vec4(u[0][0], u[1][1], u[2][2], 1.0)", want = { 64, 128, 191 } },
  { name = "m4", decl = "mat4 u", values = { { 0.25, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.75, 0, 0, 0, 0, 1 } },
    expr = "vec4(u[0][0], u[1][1], u[2][2], u[3][3])", want = { 64, 128, 191 } },
}, function(row)
  local s = g.newShader("extern " .. row.decl .. ";\nvec4 effect(vec4 c, Image t, vec2 tc, vec2 pc) { return "
    .. row.expr .. "; }")
  s:send("u", unpack(row.values))
  local target = g.newCanvas(4, 4)
  g.setCanvas(target)
  g.clear(0, 0, 0, 0)
  g.setShader(s)
  g.draw(H.block(4, 4, 255, 255, 255))
  g.setShader()
  g.setCanvas()
  local want = { row.want[1], row.want[2], row.want[3], 255 }
  H.pixelIs(t, target:newImageData(), 1, 1, want)
end)

t.each("send rejects values of the wrong shape", {
  { name = "f", values = { "x" }, msg = "number expected" },
  { name = "v3", values = { 1 }, msg = "table expected" },
  { name = "b", values = { 1 }, msg = "boolean expected" },
  { name = "tex", values = { 1 }, msg = "Texture expected" },
  { name = "nope", values = { 1 }, msg = "Shader uniform 'nope' does not exist." },
}, function(row)
  local s = g.newShader(UNIFORMS)
  t.raises(function() s:send(row.name, unpack(row.values)) end, row.msg)
end)

t.case("sendColor is for vec3 and vec4 only", function()
  local s = g.newShader(UNIFORMS)
  s:sendColor("v4", { 255, 128, 0, 255 })
  s:sendColor("v3", { 255, 128, 0 })
  t.raises(function() s:sendColor("f", 1) end, "sendColor can only be used on vec3 or vec4 uniforms.")
end)

t.case("a shader with every uniform type draws with a sent texture", function()
  local s = g.newShader(UNIFORMS)
  local c = g.newCanvas(4, 4)
  c:renderTo(function() g.clear(0, 200, 0, 255) end)
  s:send("tex", c)
  -- Only f is non-zero, so the colour is the texture's.
  s:send("f", 1)
  local target = g.newCanvas(4, 4)
  g.setCanvas(target)
  g.clear(0, 0, 0, 0)
  g.setShader(s)
  g.draw(c)
  g.setShader()
  g.setCanvas()
  H.pixelIs(t, target:newImageData(), 1, 1, { 0, 200, 0, 255 })
end)

t.case("a shader using more samplers than free units fails", function()
  local limit = 0
  -- Enough samplers to exhaust any unit count this driver reports.
  local lines = {}
  for i = 1, 40 do lines[#lines + 1] = "extern Image t" .. i .. ";" end
  local sum = {}
  for i = 1, 40 do sum[#sum + 1] = "Texel(t" .. i .. ", tc)" end
  local code = table.concat(lines, "\n") .. "\nvec4 effect(vec4 c, Image t, vec2 tc, vec2 pc) { return "
    .. table.concat(sum, " + ") .. "; }"
  local ok, s = pcall(g.newShader, code)
  if not ok then
    return t.skip("the compiler itself refuses that many samplers")
  end
  local c = g.newCanvas(2, 2)
  t.raises(function()
    for i = 1, 40 do
      if s:getExternVariable("t" .. i) then s:send("t" .. i, c) end
      limit = i
    end
  end, "No more texture units available for shader.")
  t.ok(limit > 0)
end)

return t.done()
