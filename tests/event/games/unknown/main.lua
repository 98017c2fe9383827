function voze.load() voze.event.push("custom", 1) end
