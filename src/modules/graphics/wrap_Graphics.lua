-- Shader code of the game's small GLSL dialect, wrapped into complete GLSL
-- for the context (GLSL 1.20 on desktop GL, GLSL ES 1.00 on OpenGL ES), and
-- the default shaders. Runs once when voze.graphics opens, with the module
-- table as its argument.

local graphics = ...

local table_concat = table.concat

local GLSL = {}

GLSL.VERSION = { -- index by language
	glsl = "#version 120",
	glsles = "#version 100",
}

GLSL.SYNTAX = [[
#ifndef GL_ES
#define lowp
#define mediump
#define highp
#endif
#define number float
#define Image sampler2D
#define extern uniform
#define Texel texture2D
#pragma optionNV(strict on)]]

-- Uniforms shared by the vertex and pixel stages.
GLSL.UNIFORMS = [[
#ifdef GL_ES
	#if defined(VERTEX) || defined(GL_FRAGMENT_PRECISION_HIGH)
		#define VOZE_UNIFORM_PRECISION highp
	#else
		#define VOZE_UNIFORM_PRECISION mediump
	#endif
	uniform VOZE_UNIFORM_PRECISION mat4 TransformMatrix;
	uniform VOZE_UNIFORM_PRECISION mat4 ProjectionMatrix;
	uniform VOZE_UNIFORM_PRECISION mat4 TransformProjectionMatrix;
	uniform VOZE_UNIFORM_PRECISION mat3 NormalMatrix;
#else
	#define TransformMatrix gl_ModelViewMatrix
	#define ProjectionMatrix gl_ProjectionMatrix
	#define TransformProjectionMatrix gl_ModelViewProjectionMatrix
	#define NormalMatrix gl_NormalMatrix
#endif
uniform mediump vec4 voze_ScreenSize;]]

GLSL.FUNCTIONS = [[
float gammaToLinearPrecise(float c) {
	return c <= 0.04045 ? c * 0.077399380804954 : pow((c + 0.055) * 0.9478672985782, 2.4);
}
vec3 gammaToLinearPrecise(vec3 c) {
	bvec3 leq = lessThanEqual(c, vec3(0.04045));
	c.r = leq.r ? c.r * 0.077399380804954 : pow((c.r + 0.055) * 0.9478672985782, 2.4);
	c.g = leq.g ? c.g * 0.077399380804954 : pow((c.g + 0.055) * 0.9478672985782, 2.4);
	c.b = leq.b ? c.b * 0.077399380804954 : pow((c.b + 0.055) * 0.9478672985782, 2.4);
	return c;
}
vec4 gammaToLinearPrecise(vec4 c) { return vec4(gammaToLinearPrecise(c.rgb), c.a); }
float linearToGammaPrecise(float c) {
	return c < 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}
vec3 linearToGammaPrecise(vec3 c) {
	bvec3 lt = lessThanEqual(c, vec3(0.0031308));
	c.r = lt.r ? c.r * 12.92 : 1.055 * pow(c.r, 1.0 / 2.4) - 0.055;
	c.g = lt.g ? c.g * 12.92 : 1.055 * pow(c.g, 1.0 / 2.4) - 0.055;
	c.b = lt.b ? c.b * 12.92 : 1.055 * pow(c.b, 1.0 / 2.4) - 0.055;
	return c;
}
vec4 linearToGammaPrecise(vec4 c) { return vec4(linearToGammaPrecise(c.rgb), c.a); }

// The fast pair trades accuracy near black for two pow calls.
mediump float gammaToLinearFast(mediump float c) { return pow(max(c, 0.0), 2.2); }
mediump vec3 gammaToLinearFast(mediump vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
mediump vec4 gammaToLinearFast(mediump vec4 c) { return vec4(gammaToLinearFast(c.rgb), c.a); }
mediump float linearToGammaFast(mediump float c) { return pow(max(c, 0.0), 1.0 / 2.2); }
mediump vec3 linearToGammaFast(mediump vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }
mediump vec4 linearToGammaFast(mediump vec4 c) { return vec4(linearToGammaFast(c.rgb), c.a); }]]

-- The names the shaders use for the functions above.
GLSL.FUNCTION_NAMES = [[
#ifdef VOZE_PRECISE_GAMMA
	#define gammaToLinear gammaToLinearPrecise
	#define linearToGamma linearToGammaPrecise
#else
	#define gammaToLinear gammaToLinearFast
	#define linearToGamma linearToGammaFast
#endif

#ifdef VOZE_GAMMA_CORRECT
	#define gammaCorrectColor gammaToLinear
	#define unGammaCorrectColor linearToGamma
	#define gammaCorrectColorPrecise gammaToLinearPrecise
	#define unGammaCorrectColorPrecise linearToGammaPrecise
	#define gammaCorrectColorFast gammaToLinearFast
	#define unGammaCorrectColorFast linearToGammaFast
#else
	#define gammaCorrectColor
	#define unGammaCorrectColor
	#define gammaCorrectColorPrecise
	#define unGammaCorrectColorPrecise
	#define gammaCorrectColorFast
	#define unGammaCorrectColorFast
#endif]]

GLSL.VERTEX = {
	HEADER = [[
#define VERTEX
#define VOZE_PRECISE_GAMMA

attribute vec4 VertexPosition;
attribute vec4 VertexTexCoord;
attribute vec4 VertexColor;
attribute vec4 ConstantColor;

varying vec4 VaryingTexCoord;
varying vec4 VaryingColor;

#ifdef GL_ES
	uniform mediump float voze_PointSize;
#endif]],

	FUNCTIONS = "",

	FOOTER = [[
void main() {
	VaryingTexCoord = VertexTexCoord;
	VaryingColor = gammaCorrectColor(VertexColor) * ConstantColor;
#ifdef GL_ES
	gl_PointSize = voze_PointSize;
#endif
	gl_Position = position(TransformProjectionMatrix, VertexPosition);
}]],
}

GLSL.PIXEL = {
	HEADER = [[
#define PIXEL

#ifdef GL_ES
	precision mediump float;
#endif

varying mediump vec4 VaryingTexCoord;
varying mediump vec4 VaryingColor;

#define voze_Canvases gl_FragData

uniform sampler2D _tex0_;]],

	FUNCTIONS = [[
uniform sampler2D voze_VideoYChannel;
uniform sampler2D voze_VideoCbChannel;
uniform sampler2D voze_VideoCrChannel;

vec4 VideoTexel(vec2 texcoords) {
	vec3 yuv;
	yuv[0] = Texel(voze_VideoYChannel, texcoords).r;
	yuv[1] = Texel(voze_VideoCbChannel, texcoords).r;
	yuv[2] = Texel(voze_VideoCrChannel, texcoords).r;
	yuv += vec3(-0.0627451017, -0.501960814, -0.501960814);

	vec4 color;
	color.r = dot(yuv, vec3(1.164, 0.000, 1.596));
	color.g = dot(yuv, vec3(1.164, -0.391, -0.813));
	color.b = dot(yuv, vec3(1.164, 2.018, 0.000));
	color.a = 1.0;

	return gammaCorrectColor(color);
}]],

	FOOTER = [[
void main() {
	// Sampling _tex0_ keeps it an active uniform when effect() ignores it.
	float dummy = Texel(_tex0_, vec2(.5)).r;

	// voze_ScreenSize.zw flip y on the screen so (0, 0) is the top-left.
	vec2 pixelcoord = vec2(gl_FragCoord.x, (gl_FragCoord.y * voze_ScreenSize.z) + voze_ScreenSize.w);

	gl_FragColor = effect(VaryingColor, _tex0_, VaryingTexCoord.st, pixelcoord);
}]],

	FOOTER_MULTI_CANVAS = [[
void main() {
	// Sampling _tex0_ keeps it an active uniform when effect() ignores it.
	float dummy = Texel(_tex0_, vec2(.5)).r;

	// voze_ScreenSize.zw flip y on the screen so (0, 0) is the top-left.
	vec2 pixelcoord = vec2(gl_FragCoord.x, (gl_FragCoord.y * voze_ScreenSize.z) + voze_ScreenSize.w);

	effects(VaryingColor, _tex0_, VaryingTexCoord.st, pixelcoord);
}]],
}

-- `builtin`: one of the engine's own shaders, which uses none of the
-- functions above unless it corrects gamma, nor the video functions: left
-- out, the driver has less to compile at start-up.
local function createShaderStageCode(stage, code, lang, gammacorrect, multicanvas, builtin)
	stage = stage:upper()
	local lines = {
		GLSL.VERSION[lang],
		GLSL.SYNTAX,
		gammacorrect and "#define VOZE_GAMMA_CORRECT 1" or "",
		GLSL[stage].HEADER,
		GLSL.UNIFORMS,
		(builtin and not gammacorrect) and "" or GLSL.FUNCTIONS,
		GLSL.FUNCTION_NAMES,
		builtin and "" or GLSL[stage].FUNCTIONS,
		lang == "glsles" and "#line 1" or "#line 0",
		code,
		multicanvas and GLSL[stage].FOOTER_MULTI_CANVAS or GLSL[stage].FOOTER,
	}
	return table_concat(lines, "\n")
end

local function isVertexCode(code)
	return code:match("vec4%s+position%s*%(") ~= nil
end

local function isPixelCode(code)
	if code:match("vec4%s+effect%s*%(") then
		return true
	elseif code:match("void%s+effects%s*%(") then
		-- The multi-canvas pixel stage writes voze_Canvases itself.
		return true, true
	else
		return false
	end
end

function graphics._shaderCodeToGLSL(arg1, arg2)
	local vertexcode, pixelcode
	local is_multicanvas = false

	for i, code in ipairs({ arg1 or false, arg2 or false }) do
		if code and type(code) ~= "string" then
			error(("bad argument #%d to '_shaderCodeToGLSL' (string expected, got %s)"):format(i, type(code)), 2)
		end
	end

	if arg1 then
		if isVertexCode(arg1) then
			vertexcode = arg1
		end

		local ispixel, isMultiCanvas = isPixelCode(arg1)
		if ispixel then
			pixelcode = arg1
			is_multicanvas = isMultiCanvas
		end
	end

	if arg2 then
		if isVertexCode(arg2) then
			vertexcode = arg2
		end

		local ispixel, isMultiCanvas = isPixelCode(arg2)
		if ispixel then
			pixelcode = arg2
			is_multicanvas = isMultiCanvas
		end
	end

	local lang = "glsl"
	if (graphics.getRendererInfo()) == "OpenGL ES" then
		lang = "glsles"
	end

	local gammacorrect = graphics.isGammaCorrect()

	if vertexcode then
		vertexcode = createShaderStageCode("VERTEX", vertexcode, lang, gammacorrect)
	end
	if pixelcode then
		pixelcode = createShaderStageCode("PIXEL", pixelcode, lang, gammacorrect, is_multicanvas)
	end

	return vertexcode, pixelcode
end

function graphics._transformGLSLErrorMessages(message)
	local shadertype = message:match("Cannot compile (%a+) shader code")
	if not shadertype then return message end

	local lines = { "Cannot compile " .. shadertype .. " shader code:" }
	for l in message:gmatch("[^\n]+") do
		-- "0(line) : kind NUMBER: text"
		local linenumber, what, message = l:match("^0%((%d+)%)%s*:%s*(%w+)[^:]+:%s*(.+)$")
		if not linenumber then
			-- "WORD: 0:line: kind(#NUMBER) text"
			linenumber, what, message = l:match("^%w+: 0:(%d+):%s*(%w+)%([^%)]+%)%s*(.+)$")
		end
		if not linenumber then
			-- "KIND: source:line: text" (Mesa and others)
			what, linenumber, message = l:match("^(%w+): %d+:(%d+): (.+)$")
		end
		if not linenumber then
			-- "source:line(column): kind: text" (Mesa, the desktop drivers)
			linenumber, what, message = l:match("^%d+:(%d+)%(%d+%): (%w+): (.+)$")
		end
		if linenumber and what and message then
			lines[#lines + 1] = ("Line %d: %s: %s"):format(linenumber, what, message)
		end
	end

	if #lines == 1 then return message end

	return table_concat(lines, "\n")
end

local defaultcode = {
	vertex = [[
vec4 position(mat4 transform_proj, vec4 vertpos) {
	return transform_proj * vertpos;
}]],
	pixel = [[
vec4 effect(mediump vec4 vcolor, Image tex, vec2 texcoord, vec2 pixcoord) {
	return Texel(tex, texcoord) * vcolor;
}]],
	videopixel = [[
vec4 effect(mediump vec4 vcolor, Image tex, vec2 texcoord, vec2 pixcoord) {
	return VideoTexel(texcoord) * vcolor;
}]],
}

local defaults = {}
local defaults_gammacorrect = {}

for _, lang in ipairs({ "glsl", "glsles" }) do
	for _, gammacorrect in ipairs({ false, true }) do
		local t = gammacorrect and defaults_gammacorrect or defaults
		t[lang] = {
			vertex = createShaderStageCode("VERTEX", defaultcode.vertex, lang, gammacorrect, false, true),
			pixel = createShaderStageCode("PIXEL", defaultcode.pixel, lang, gammacorrect, false, true),
			videopixel = createShaderStageCode("PIXEL", defaultcode.videopixel, lang, gammacorrect, false),
		}
	end
end

graphics._setDefaultShaderCode(defaults, defaults_gammacorrect)

-- Video: a video paired with a Source made from the same file, whose
-- position then drives the picture.
function graphics.newVideo(file, loadaudio)
	local video = graphics._newVideo(file)
	local audio = package.loaded["voze.audio"]
	local source
	if loadaudio ~= false and audio then
		local ok, result = pcall(audio.newSource, video:getStream():getFilename())
		if ok then
			source = result
		end
	end

	if source then
		video:setSource(source)
	elseif loadaudio == true then
		if audio then
			error("Video had no audio track", 2)
		else
			error("voze.audio was not loaded", 2)
		end
	else
		video:getStream():setSync()
	end

	return video
end
