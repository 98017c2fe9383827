-- Prints the arg table so the test can match its layout.
local keys = {}
for k in pairs(arg) do keys[#keys + 1] = k end
table.sort(keys)
for _, k in ipairs(keys) do print(string.format("arg[%d]=%s", k, arg[k])) end
print("fused=" .. tostring(voze.filesystem.isFused()))
print("identity=" .. voze.filesystem.getIdentity())
function voze.update() voze.event.quit() end
