function voze.update()
  voze.event.quit(7)
end
