-- Shared set-up for the filesystem tests: each test file is its own process,
-- starts PhysFS, mounts the fixture game and takes an identity of its own
-- (tests run in parallel and share one test HOME).
local h = {}

h.dir = arg[0]:match("^(.*)/[^/]*$") or "."
h.fixtures = h.dir .. "/fixtures"
h.game = h.fixtures .. "/game"

-- The bytes of a real file (the harness may use io; games cannot).
function h.slurp(path)
  local f = assert(io.open(path, "rb"))
  local s = f:read("*a")
  f:close()
  return s
end

function h.exists(path)
  local f = io.open(path, "rb")
  if f then f:close() return true end
  return false
end

-- opts: identity (string), source (default true), fused, append.
function h.start(opts)
  local fs = require("voze.filesystem")
  fs.init(arg[-1] or "voze-luatest")
  if opts.fused ~= nil then fs.setFused(opts.fused) end
  if opts.source ~= false then fs.setSource(h.game) end
  if opts.identity then
    local base = fs.getAppdataDirectory() .. (fs.isFused() and "/" or "/ZODE/")
    os.execute("rm -rf '" .. base .. opts.identity .. "'")
    fs.setIdentity(opts.identity, opts.append)
  end
  return fs
end

return h
