function voze.draw()
  error("boom in draw")
end
