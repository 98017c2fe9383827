-- The global random generator's functions, and FFI versions of noise and
-- the gamma conversions when the JIT is on (a C function through the classic
-- API stops a trace; through the FFI the loop stays compiled).

local math, ffifuncspointer, ffi = ...

local type, select = type, select

local rng = math._getRandomGenerator()

-- Tail calls, so argument errors point at the caller of math.random.
function math.random(l, u)
	return rng:random(l, u)
end

function math.randomNormal(stddev, mean)
	return rng:randomNormal(stddev, mean)
end

function math.setRandomSeed(low, high)
	return rng:setSeed(low, high)
end

function math.getRandomSeed()
	return rng:getSeed()
end

function math.setRandomState(state)
	return rng:setState(state)
end

function math.getRandomState()
	return rng:getState()
end

if not ffi then
	return
end

pcall(ffi.cdef, [[
typedef struct voze_Math_FFI {
	float (*noise1)(float x);
	float (*noise2)(float x, float y);
	float (*noise3)(float x, float y, float z);
	float (*noise4)(float x, float y, float z, float w);
	float (*gammaToLinear)(float c); /* components in 0 to 255 */
	float (*linearToGamma)(float c);
} voze_Math_FFI;
]])

local ffifuncs = ffi.cast("voze_Math_FFI *", ffifuncspointer)
local noise1, noise2, noise3, noise4 = ffifuncs.noise1, ffifuncs.noise2, ffifuncs.noise3, ffifuncs.noise4
local c_gammaToLinear, c_linearToGamma = ffifuncs.gammaToLinear, ffifuncs.linearToGamma

local classicNoise = math.noise
local classicGammaToLinear, classicLinearToGamma = math.gammaToLinear, math.linearToGamma

-- Anything but plain numbers goes to the C functions, which raise the
-- argument errors.
function math.noise(...)
	local n = select("#", ...)
	local x, y, z, w = ...
	if n == 1 and type(x) == "number" then
		return noise1(x)
	elseif n == 2 and type(x) == "number" and type(y) == "number" then
		return noise2(x, y)
	elseif n == 3 and type(x) == "number" and type(y) == "number" and type(z) == "number" then
		return noise3(x, y, z)
	elseif n >= 4 and type(x) == "number" and type(y) == "number" and type(z) == "number" and type(w) == "number" then
		return noise4(x, y, z, w)
	end
	return classicNoise(...)
end

local function gammaconv(f, classic, ...)
	local n = select("#", ...)
	local r, g, b, a = ...
	if n == 1 and type(r) == "number" then
		return f(r)
	elseif n == 3 and type(r) == "number" and type(g) == "number" and type(b) == "number" then
		return f(r), f(g), f(b)
	elseif n >= 4 and type(r) == "number" and type(g) == "number" and type(b) == "number" and type(a) == "number" then
		return f(r), f(g), f(b), a
	end
	return classic(...)
end

function math.gammaToLinear(...)
	return gammaconv(c_gammaToLinear, classicGammaToLinear, ...)
end

function math.linearToGamma(...)
	return gammaconv(c_linearToGamma, classicLinearToGamma, ...)
end
