-- Faster sample access for SoundData when the JIT compiler is on: the sample
-- block is read and written through FFI pointers instead of a call into the
-- engine per sample. Results match the engine's conversions exactly.
local SoundData, ffi = ...

if not ffi then
	return
end

local type, error, setmetatable = type, error, setmetatable
local floor, fmod = math.floor, math.fmod
local huge = math.huge

local engine = {
	getBitDepth = SoundData.getBitDepth,
	getSampleCount = SoundData.getSampleCount,
	getSampleRate = SoundData.getSampleRate,
	getChannels = SoundData.getChannels,
	getDuration = SoundData.getDuration,
	getPointer = SoundData.getPointer,
	getSize = SoundData.getSize,
}

-- One record per SoundData, made on first use; weak keys so a collected
-- SoundData takes its record with it. The record keeps the proxy: once its
-- reference is released by hand the sample pointer may belong to another
-- object, so every access checks the proxy first.
local records = setmetatable({}, { __mode = "k" })

pcall(ffi.cdef, [[
typedef struct voze_SoundData_Proxy {
	uint32_t type;
	void *object;
} voze_SoundData_Proxy;
]])

local RELEASED = "Cannot use object after it has been released."

-- Single-precision scratch value: the engine converts through float.
local f32 = ffi.new("float[1]")

local record

-- The record of a live SoundData; errors for a released one (level 3: the
-- caller of the method).
local function live(sd)
	local r = records[sd] or record(sd)
	if r.proxy.object == nil then
		error(RELEASED, 3)
	end
	return r
end

function record(sd)
	local r = records[sd]
	if r then
		return r
	end
	local bits = engine.getBitDepth(sd)
	local bytes = bits / 8
	r = {
		bytedepth = bytes,
		pointer = ffi.cast(bits == 16 and "int16_t *" or "uint8_t *", engine.getPointer(sd)),
		size = engine.getSize(sd),
		maxvalue = bits == 16 and 32767 or 127,
		count = floor(engine.getSize(sd) / bytes),
		bitdepth = bits,
		samplecount = engine.getSampleCount(sd),
		rate = engine.getSampleRate(sd),
		channels = engine.getChannels(sd),
		duration = engine.getDuration(sd),
		proxy = ffi.cast("voze_SoundData_Proxy *", sd),
	}
	records[sd] = r
	return r
end

-- Truncates toward zero and keeps the low bits, as a store wraps. Values
-- already in range (the usual case) skip the modulo, which the JIT does not
-- compile.
local function wrap(v, low, modulus)
	if v >= 0 then v = floor(v) else v = -floor(-v) end
	if v >= low and v < low + modulus then
		return v
	end
	if v ~= v or v == huge or v == -huge then
		return 0
	end
	v = fmod(v, modulus)
	if v < low then
		v = v + modulus
	elseif v >= low + modulus then
		v = v - modulus
	end
	return v
end

-- The object is checked before the arguments, as the engine's methods do: a
-- released SoundData gives the released error whatever it is passed.
function SoundData:getSample(i)
	local r = live(self)
	if type(i) ~= "number" then
		error("bad argument #1 to SoundData:getSample (expected number)", 2)
	end
	i = floor(i)
	if not (i >= 0 and i < r.count) then
		error("Attempt to get out-of-range sample!", 2)
	end
	if r.bytedepth == 2 then
		f32[0] = r.pointer[i] / 32767
	else
		f32[0] = (r.pointer[i] - 128) / 127
	end
	return f32[0]
end

function SoundData:setSample(i, value)
	local r = live(self)
	if type(i) ~= "number" then
		error("bad argument #1 to SoundData:setSample (expected number)", 2)
	end
	if type(value) ~= "number" then
		error("bad argument #2 to SoundData:setSample (expected number)", 2)
	end
	i = floor(i)
	if not (i >= 0 and i < r.count) then
		error("Attempt to set out-of-range sample!", 2)
	end
	f32[0] = value
	if r.bytedepth == 2 then
		f32[0] = f32[0] * 32767
		r.pointer[i] = wrap(f32[0], -32768, 65536)
	else
		f32[0] = f32[0] * 127
		f32[0] = f32[0] + 128
		r.pointer[i] = wrap(f32[0], 0, 256)
	end
end

function SoundData:getBitDepth()
	return live(self).bitdepth
end

function SoundData:getSampleCount()
	return live(self).samplecount
end

function SoundData:getSampleRate()
	return live(self).rate
end

function SoundData:getChannels()
	return live(self).channels
end

function SoundData:getDuration()
	return live(self).duration
end
