-- Signatures in the reference data: "(a: T, b?: T, ...: T) -> r: T, s?: T".
-- A parameter or result is "name: type" (name? when optional, ... for the
-- rest); types are LuaLS type expressions (unions with |, arrays with []).

local M = {}

local function trim(s)
	return (s:gsub("^%s+", ""):gsub("%s+$", ""))
end

-- Splits at commas outside brackets, so "fun(a: x, b: y)" stays whole.
local function splitTop(s)
	local parts, depth, start = {}, 0, 1
	for i = 1, #s do
		local c = s:sub(i, i)
		if c == "(" or c == "{" or c == "[" or c == "<" then
			depth = depth + 1
		elseif c == ")" or c == "}" or c == "]" or c == ">" then
			depth = depth - 1
		elseif c == "," and depth == 0 then
			parts[#parts + 1] = trim(s:sub(start, i - 1))
			start = i + 1
		end
	end
	local last = trim(s:sub(start))
	if last ~= "" then parts[#parts + 1] = last end
	return parts
end

local function parseItem(item, where)
	local name, opt, ty = item:match("^([%w_%.]+)(%??)%s*:%s*(.+)$")
	if not name then
		error(string.format("%s: cannot read %q (want 'name: type')", where, item), 0)
	end
	return { name = name, optional = opt == "?", type = trim(ty) }
end

-- Returns { params = {...}, results = {...} } or raises a message naming where.
function M.parse(text, where)
	local args, rest = text:match("^%s*(%b())%s*(.*)$")
	if not args then
		error(string.format("%s: signature %q does not start with '('", where, text), 0)
	end
	local s = { params = {}, results = {}, text = text }
	for _, item in ipairs(splitTop(args:sub(2, -2))) do
		s.params[#s.params + 1] = parseItem(item, where)
	end
	if rest ~= "" then
		local res = rest:match("^%->%s*(.+)$")
		if not res then
			error(string.format("%s: expected '->' after the arguments in %q", where, text), 0)
		end
		for _, item in ipairs(splitTop(res)) do
			s.results[#s.results + 1] = parseItem(item, where)
		end
	end
	return s
end

-- An entry is { sig1, [sig2, ...,] "description" }: one signature per overload.
-- Flags: internal = true (used by the boot script, listed apart), replaceable =
-- true (a game may assign its own function, as with voze.run).
function M.entry(e, where)
	if type(e) ~= "table" or type(e[#e]) ~= "string" or #e < 2 then
		error(where .. ": an entry is { signature, [more signatures,] description }", 0)
	end
	local out = { desc = e[#e], sigs = {}, internal = e.internal, replaceable = e.replaceable }
	for i = 1, #e - 1 do
		out.sigs[#out.sigs + 1] = M.parse(e[i], where)
	end
	return out
end

return M
