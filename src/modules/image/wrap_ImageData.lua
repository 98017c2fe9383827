-- ImageData methods written in Lua. Run once per Lua state with the type's
-- metatable and a pointer to the native lock/unlock functions.
--
-- mapPixel is always defined here. When the JIT compiler is on, the pixel
-- accessors are replaced by FFI versions that address the pixel array
-- directly: calling into C through the classic API stops a trace, which
-- makes per-pixel loops many times slower than they need to be.

local ImageData_mt, ffifuncspointer, ffi = ...
local ImageData = ImageData_mt.__index

local type, error, pcall, select, setmetatable, getmetatable = type, error, pcall, select, setmetatable, getmetatable
local floor = math.floor
local _performAtomic = ImageData._performAtomic

local function inside(x, y, w, h)
	return x >= 0 and x < w and y >= 0 and y < h
end

function ImageData:mapPixel(func, ix, iy, iw, ih)
	if getmetatable(self) ~= ImageData_mt then
		error(("bad argument #1 to 'mapPixel' (ImageData expected, got %s)"):format(type(self)), 2)
	end
	local idw, idh = self:getDimensions()

	ix = ix or 0
	iy = iy or 0
	iw = iw or idw
	ih = ih or idh

	if type(ix) ~= "number" then error("bad argument #2 to ImageData:mapPixel (expected number)", 2) end
	if type(iy) ~= "number" then error("bad argument #3 to ImageData:mapPixel (expected number)", 2) end
	if type(iw) ~= "number" then error("bad argument #4 to ImageData:mapPixel (expected number)", 2) end
	if type(ih) ~= "number" then error("bad argument #5 to ImageData:mapPixel (expected number)", 2) end
	if type(func) ~= "function" then error("bad argument #1 to ImageData:mapPixel (expected function)", 2) end

	if not (inside(ix, iy, idw, idh) and inside(ix + iw - 1, iy + ih - 1, idw, idh)) then
		error("Invalid rectangle dimensions", 2)
	end

	-- The engine's _performAtomic holds the lock around a call from C, so a
	-- coroutine that yields inside func gets the error "attempt to yield
	-- across C-call boundary" instead of leaving the image locked.
	_performAtomic(self, self._mapPixelUnsafe, self, func, ix, iy, iw, ih)
end

-- The fast path needs the JIT compiler (absent on iOS) and the FFI.
if not ffi then
	return
end

-- Names are private to this chunk, so a second state or another engine
-- chunk cannot clash with them.
pcall(ffi.cdef, [[
typedef struct voze_ImageData_FFI {
	void *(*lockMutex)(void *proxy);
	void (*unlockMutex)(void *locked);
} voze_ImageData_FFI;

typedef struct voze_ImageData_Proxy {
	uint32_t type;
	void *object;
} voze_ImageData_Proxy;

typedef struct voze_ImageData_Pixel {
	uint8_t r, g, b, a;
} voze_ImageData_Pixel;
]])

local ffifuncs = ffi.cast("voze_ImageData_FFI *", ffifuncspointer)
local lockMutex, unlockMutex = ffifuncs.lockMutex, ffifuncs.unlockMutex

-- Width, height and pixel pointer per ImageData, filled on first use by the
-- native methods (which also check that the object is an ImageData). The
-- size and the array never change, and the weak keys let collected images go.
-- The proxy is kept too: once its reference is released by hand the pointer
-- may belong to another object, so every access checks the proxy first.
local objectcache = setmetatable({}, { __mode = "k" })

local _getDimensions = ImageData.getDimensions

local function fillcache(imagedata)
	local w, h = _getDimensions(imagedata)
	local p = {
		width = w,
		height = h,
		pointer = ffi.cast("voze_ImageData_Pixel *", imagedata:getPointer()),
		proxy = ffi.cast("voze_ImageData_Proxy *", imagedata),
	}
	objectcache[imagedata] = p
	return p
end

local RELEASED = "Cannot use object after it has been released."

-- The record of a live ImageData; errors for a released one (level 3: the
-- caller of the method).
local function cached(imagedata)
	local p = objectcache[imagedata] or fillcache(imagedata)
	if p.proxy.object == nil then
		error(RELEASED, 3)
	end
	return p
end

local function checkReturn(index, v)
	if type(v) ~= "number" then
		error(("bad return value #%d (number expected, got %s)"):format(index, type(v)), 3)
	end
end

function ImageData:_mapPixelUnsafe(func, ix, iy, iw, ih)
	local p = cached(self)
	local idw, idh = p.width, p.height
	local proxy = p.proxy

	ix, iy, iw, ih = floor(ix), floor(iy), floor(iw), floor(ih)
	if not (inside(ix, iy, idw, idh) and inside(ix + iw - 1, iy + ih - 1, idw, idh)) then
		error("Invalid rectangle dimensions.", 2)
	end
	if iw <= 0 or ih <= 0 then
		return
	end

	local pixels = p.pointer
	for y = iy, iy + ih - 1 do
		for x = ix, ix + iw - 1 do
			local px = pixels[y * idw + x]
			local r, g, b, a = func(x, y, px.r, px.g, px.b, px.a)
			if type(r) ~= "number" then checkReturn(1, r) end
			if type(g) ~= "number" then checkReturn(2, g) end
			if type(b) ~= "number" then checkReturn(3, b) end
			if a == nil then
				a = 255
			elseif type(a) ~= "number" then
				checkReturn(4, a)
			end
			-- func may have released the image.
			if proxy.object == nil then
				error(RELEASED, 2)
			end
			px.r, px.g, px.b, px.a = r, g, b, a
		end
	end
end

-- The object is checked before the arguments, as the engine's methods do: a
-- released ImageData gives the released error whatever it is passed.
function ImageData:getPixel(x, y)
	local p = cached(self)
	if type(x) ~= "number" then error("bad argument #1 to ImageData:getPixel (expected number)", 2) end
	if type(y) ~= "number" then error("bad argument #2 to ImageData:getPixel (expected number)", 2) end

	x, y = floor(x), floor(y)
	if not inside(x, y, p.width, p.height) then
		error("Attempt to get out-of-range pixel!", 2)
	end

	local locked = lockMutex(self)
	local px = p.pointer[y * p.width + x]
	local r, g, b, a = px.r, px.g, px.b, px.a
	unlockMutex(locked)
	return r, g, b, a
end

function ImageData:setPixel(x, y, r, g, b, a)
	local p = cached(self)
	if type(x) ~= "number" then error("bad argument #1 to ImageData:setPixel (expected number)", 2) end
	if type(y) ~= "number" then error("bad argument #2 to ImageData:setPixel (expected number)", 2) end

	if type(r) == "table" then
		local t = r
		r, g, b, a = t[1], t[2], t[3], t[4]
	end

	if type(r) ~= "number" then error("bad red color component argument to ImageData:setPixel (expected number)", 2) end
	if type(g) ~= "number" then error("bad green color component argument to ImageData:setPixel (expected number)", 2) end
	if type(b) ~= "number" then error("bad blue color component argument to ImageData:setPixel (expected number)", 2) end
	if a == nil then
		a = 255
	elseif type(a) ~= "number" then
		error("bad alpha color component argument to ImageData:setPixel (expected number)", 2)
	end

	x, y = floor(x), floor(y)
	if not inside(x, y, p.width, p.height) then
		error("Attempt to set out-of-range pixel!", 2)
	end

	local locked = lockMutex(self)
	local px = p.pointer[y * p.width + x]
	px.r, px.g, px.b, px.a = r, g, b, a
	unlockMutex(locked)
end

function ImageData:getWidth()
	return cached(self).width
end

function ImageData:getHeight()
	return cached(self).height
end

function ImageData:getDimensions()
	local p = cached(self)
	return p.width, p.height
end
