-- The API reference tool. It runs inside the real runtime, so that it sees
-- exactly what a game sees: the functions of the voze table and of every
-- module, and the methods of every object type. It merges them with the
-- descriptions in docs/api/data/ and writes the Markdown reference, the
-- LuaLS annotations, the luacheck standard and the services FFI declarations.
--
--   voze scripts/apidoc --headless --root SRC [--out DIR]
--       checks that every registered function has an entry and every entry a
--       function; with --out writes the generated files under DIR (as the
--       tree lays them out: DIR/docs/api/..., DIR/docs/annotations/...).
--   voze scripts/apidoc --headless --root SRC --check-annotations DIR
--       checks LuaLS files in DIR against what the runtime registers.
--   voze scripts/apidoc --headless --root SRC --check-ffi FILE
--       checks an FFI declaration file against the exported services.
-- The exit status is 0 when all is well, 1 with the problems on stdout.

local model = require("model")

local function option(name)
	for i = 1, #arg do
		if arg[i] == name then return arg[i + 1] end
	end
end

local function run()
	local root = option("--root")
	if not root then
		return { "--root SRC is required" }
	end
	local api = model.walk()
	local data, problems = model.load(root, api)
	if #problems > 0 then return problems end
	problems = model.check(api, data, model.exports(root))
	if #problems > 0 then return problems end

	local dir = option("--check-annotations")
	if dir then
		return require("checkmeta").check(dir, api, model.exports(root))
	end
	local ffifile = option("--check-ffi")
	if ffifile then
		return require("checkffi").check(ffifile, model.exports(root))
	end
	local out = option("--out")
	if out then
		local written = require("render").write(out, api, data)
		print(string.format("apidoc: %d files written under %s", written, out))
	end
	return {}
end

local ok, problems = pcall(run)
if not ok then
	problems = { tostring(problems) }
end
for _, p in ipairs(problems) do
	print("apidoc: " .. p)
end
if #problems > 0 and not option("--check-annotations") and not option("--check-ffi") then
	print("apidoc: fix the entries in docs/api/data/, then regenerate with")
	print("apidoc:   cmake --build build/release --target apidoc   (see docs/developing.md)")
end
io.stdout:flush()
voze.event.quit(#problems > 0 and 1 or 0)
