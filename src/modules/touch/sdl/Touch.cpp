/*
 * Keeps the active touches in a vector that onEvent() edits and getTouch() searches, so a
 * reference returned by getTouch() can change or dangle after the next finger event.
 */
#include "modules/touch/sdl/Touch.h"
#include "common/Exception.h"

#include <algorithm>
#include <cinttypes>

namespace voze
{
namespace touch
{
namespace sdl
{

const TouchInfo &Touch::getTouch(int64_t id) const
{
	for (const TouchInfo &t : touches)
	{
		if (t.id == id)
			return t;
	}
	// Finger ids are 64-bit; printing them as int would name another finger.
	throw Exception("Invalid active touch ID: %" PRId64, id);
}

void Touch::onEvent(Uint32 type, const TouchInfo &info)
{
	auto sameId = [&](const TouchInfo &t) { return t.id == info.id; };
	switch (type)
	{
	case SDL_FINGERDOWN:
		// A repeated down event replaces the entry and moves it to the end, so ids stay unique.
		touches.erase(std::remove_if(touches.begin(), touches.end(), sameId), touches.end());
		touches.push_back(info);
		break;
	case SDL_FINGERMOTION:
		// Motion for an id not in the list is ignored.
		for (TouchInfo &t : touches)
		{
			if (t.id == info.id)
				t = info;
		}
		break;
	case SDL_FINGERUP:
		touches.erase(std::remove_if(touches.begin(), touches.end(), sameId), touches.end());
		break;
	default:
		break;
	}
}

} // sdl
} // touch
} // voze
