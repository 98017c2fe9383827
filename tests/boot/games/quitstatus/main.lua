-- Quits with the number that VOZE_TEST_QUIT gives as a Lua expression
-- ("2^31", "0/0"): the driver checks the process's exit status.
local value = assert(loadstring("return " .. assert(os.getenv("VOZE_TEST_QUIT"))))()

function voze.update()
  voze.event.quit(value)
end
