-- The Video methods that forward to its stream. Runs once with the Video
-- metatable as its argument.

local Video_mt = ...
local Video = Video_mt.__index

local getmetatable, type, error = getmetatable, type, error

-- A bad self gets the argument error a C method gives, not an error about
-- indexing it; a released Video reaches getStream, which raises its error.
local function check(self, name)
	if getmetatable(self) ~= Video_mt then
		error(("bad argument #1 to '%s' (Video expected, got %s)"):format(name, type(self)), 3)
	end
end

function Video:setSource(source)
	check(self, "setSource")
	self:_setSource(source)
	self:getStream():setSync(source)
end

function Video:play()
	check(self, "play")
	return self:getStream():play()
end

function Video:pause()
	check(self, "pause")
	return self:getStream():pause()
end

function Video:seek(offset)
	check(self, "seek")
	return self:getStream():seek(offset)
end

function Video:rewind()
	check(self, "rewind")
	return self:getStream():rewind()
end

function Video:tell()
	check(self, "tell")
	return self:getStream():tell()
end

function Video:isPlaying()
	check(self, "isPlaying")
	return self:getStream():isPlaying()
end
