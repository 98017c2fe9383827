function voze.update()
  error("boom in update")
end
