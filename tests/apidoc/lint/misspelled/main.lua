-- Lint fixture: correct uses of the voze table (callbacks, handlers, modules,
-- plain fields) next to misspelled ones that the standard must catch.
local image

function voze.load()
	image = voze.graphics.newImage(voze.image.newImageData(4, 4))
	voze.handlers.custom = function() end
	print(voze._version, voze.getVersion())
end

function voze.draw()
	voze.graphics.rectangel("fill", 0, 0, 10, 10)
	voze.grapihcs.print("hi", 0, 0)
	voze.graphics.draw(image, 0, 0)
end

voze.getVersion = nil

-- A game may replace the error screen.
function voze.errhand(message)
	print(message)
end
