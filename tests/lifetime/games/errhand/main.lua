-- The error text reaches standard error whatever the game did to its error
-- screen or to the error value. Which case runs comes from the command line.
local case
for _, a in ipairs(arg) do
  if a:match("^case=") then case = a:sub(6) end
end

function voze.load()
  if case == "notfunction" then
    voze.errhand = 5
    error("original error text one")
  elseif case == "failing" then
    voze.errhand = function() error("the handler fails too") end
    error("original error text two")
  elseif case == "tostring" then
    error(setmetatable({}, { __tostring = function() error("tostring fails") end }))
  end
end
