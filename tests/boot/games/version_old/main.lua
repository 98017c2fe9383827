function voze.update() voze.event.quit() end
