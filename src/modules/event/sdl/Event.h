#pragma once

#include "modules/event/Event.h"

#include <SDL_events.h>

namespace voze
{
namespace event
{
namespace sdl
{

// The event queue fed from SDL's own queue.
class Event : public event::Event
{
public:
	Event();
	~Event() override;

	const char *getName() const override { return "voze.event.sdl"; }

	void pump() override;
	Message *wait() override;
	void clear() override;

	// The message for an SDL event, or null when it has none. The caller
	// owns the returned reference. Public for tests and benchmarks.
	Message *convert(const SDL_Event &e) const;

private:
	Message *convertJoystickEvent(const SDL_Event &e) const;
	Message *convertWindowEvent(const SDL_Event &e) const;
	Message *convertDrop(const SDL_Event &e) const;

	static int SDLCALL watchAppEvents(void *udata, SDL_Event *event);
};

} // sdl
} // event
} // voze
