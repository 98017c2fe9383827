local t = require("vtest")

function voze.load()
  t.case("device facts", function()
    t.eq(voze.system.getOS(), "iOS")
    local n = voze.system.getProcessorCount()
    t.eq(type(n), "number")
    t.ok(n >= 1)
  end)

  t.case("clipboard round trip", function()
    voze.system.setClipboardText("copied text ✓")
    t.eq(voze.system.getClipboardText(), "copied text ✓")
    voze.system.setClipboardText("")
    t.eq(voze.system.getClipboardText(), "")
  end)

  t.case("power info", function()
    local state, percent, seconds = voze.system.getPowerInfo()
    local known = { unknown = true, battery = true, nobattery = true, charging = true, charged = true }
    t.ok(known[state], tostring(state))
    t.ok(percent == nil or (percent >= 0 and percent <= 100))
    t.ok(seconds == nil or seconds >= 0)
  end)

  t.each("openURL", {
    { url = "https://example.com/a?b=c", ok = true },
    { url = "mailto:someone@example.com", ok = true },
    { url = "-x", ok = false },
    { url = "not a url", ok = false },
    { url = "/etc/passwd", ok = false },
    { url = "", ok = false },
    { url = "http:", ok = false },
  }, function(row)
    t.eq(voze.system.openURL(row.url), row.ok, row.url)
  end)

  t.case("vibrate without a device returns nothing and checks its argument", function()
    t.eq(select("#", voze.system.vibrate()), 0)
    t.eq(select("#", voze.system.vibrate(2)), 0)
    t.raises(function() voze.system.vibrate("long") end, "number expected, got string")
  end)
end

function voze.update()
  voze.event.quit(t.done() > 0 and 1 or 0)
end
