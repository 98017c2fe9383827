-- Run with --messagebox 2,9: answers come from the list, then the default.
local t = require("vtest")
local auto = require("voze.automation")

function voze.load()
  t.case("answers from the list, out of range and exhausted fall back", function()
    t.eq(auto.answersMessageBoxes(), true)
    t.eq(auto.answerMessageBox("First", "text one", { "OK", "Cancel", "Help" }), 2)
    -- 9 is out of range: the escape button (default the last).
    t.eq(auto.answerMessageBox("Second", "text two", { "OK", "Cancel" }, 1, 1), 1)
    t.eq(auto.answerMessageBox("Third", "", { "Yes", "No", "Maybe" }), 3)
  end)
  if voze.window then
    t.case("window message boxes are answered too", function()
      t.eq(voze.window.showMessageBox("Window box", "msg", { "A", "B" }), 2)
    end)
  end
end

function voze.update()
  voze.event.quit(t.done() > 0 and 1 or 0)
end
