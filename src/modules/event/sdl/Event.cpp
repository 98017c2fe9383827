/*
 * Translates SDL events into named messages for the game. pump drains SDL's queue through convert
 * and pushes each result to the shared message queue, while wait translates a single event and
 * returns it directly. convert passes joystick, window and drop events to helpers of their own,
 * and a null result means the game hears nothing. Translation also has side effects, since window,
 * touch and joystick modules are told of changes along the way. App background switches take
 * another route: an event watch handles them as SDL generates them, without waiting for pump.
 */
#include "modules/event/sdl/Event.h"
#include "modules/event/hooks.h"
#include "host/sdl/keynames.h"
#include "common/Exception.h"
#include "host/automation.h"
#include "host/signals.h"
#include "modules/filesystem/DroppedFile.h"
#include "modules/filesystem/Filesystem.h"

#include <SDL.h>


namespace voze
{
namespace event
{
namespace sdl
{

using host::sdl::getKeyName;
using host::sdl::getScancodeName;

namespace
{

// The instance of a module kind, when it exists and provides the hook.
template <typename Hook>
Hook *hookOf(Module::ModuleType kind)
{
	// Casting a null pointer gives null, so callers need one check for both cases: no such module,
	// or one that lacks the hook.
	return dynamic_cast<Hook *>(Module::getInstance<Module>(kind));
}

Variant objectVariant(Type type, Object *object)
{
	// Variant takes engine objects the way they arrive from Lua: as a proxy.
	Proxy p = { type, object, PROXY_TAG };
	return Variant(type, &p);
}

// Leaves the values as they are when no window module offers the conversion.
void windowToPixels(double *x, double *y)
{
	if (WindowHooks *w = hookOf<WindowHooks>(Module::M_WINDOW))
		w->windowToPixelCoords(x, y);
}

} // anonymous namespace

Event::Event()
{
	// Throws before anything is registered. The destructor does not run for a half-built object,
	// so a later failure would leave the watch behind.
	if (SDL_InitSubSystem(SDL_INIT_EVENTS) < 0)
		throw Exception("Could not initialize SDL events subsystem (%s)", SDL_GetError());
	SDL_AddEventWatch(watchAppEvents, this);
	signals::setQuitListener(true);
}

Event::~Event()
{
	signals::setQuitListener(false);
	// SDL finds the watch by callback and user pointer together, so both must match the
	// constructor's call. It is removed while the event subsystem is still up.
	SDL_DelEventWatch(watchAppEvents, this);
	SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

int SDLCALL Event::watchAppEvents(void *, SDL_Event *event)
{
	// Called synchronously as events are generated (on iOS from inside the
	// system's background notification), so drawing stops before the app
	// loses its GL context.
	if (event->type == SDL_APP_DIDENTERBACKGROUND || event->type == SDL_APP_WILLENTERFOREGROUND)
	{
		if (GraphicsHooks *g = hookOf<GraphicsHooks>(Module::M_GRAPHICS))
			g->setActive(event->type == SDL_APP_WILLENTERFOREGROUND);
	}
	// SDL ignores the result of an event watch; only filters can drop events.
	return 1;
}

// Call once per frame from the thread that runs the SDL event loop. It empties SDL's queue
// completely, so one call may add many messages or none.
void Event::pump()
{
	automation::beginFrame();

	SDL_Event e;
	if (signals::takeQuitRequest())
	{
		// SIGINT or SIGTERM: the game hears it as any other quit.
		e = {};
		e.type = SDL_QUIT;
		e.quit.timestamp = SDL_GetTicks();
		// Going through SDL's queue puts the quit behind events already waiting there and gives it
		// the same translation and recording as a window close.
		SDL_PushEvent(&e);
	}
	while (SDL_PollEvent(&e))
	{
		// The translation frees a drop's path.
		if (e.type == SDL_DROPFILE)
			automation::recordEvent(e);
		Message *msg = convert(e);
		if (msg)
		{
			// Events other than file drops are recorded only if they produced a message, which
			// leaves out ignored ones such as unwanted key repeats.
			if (e.type != SDL_DROPFILE)
				automation::recordEvent(e);
			push(msg);
			// push took a reference for the queue, so the one from creation is dropped here; the
			// queue's reference later goes to whoever polls.
			msg->release();
		}
	}
}

// Bypasses the message queue: messages already waiting there are not looked at. Null can mean that
// SDL failed or that the event has no translation.
Message *Event::wait()
{
	SDL_Event e;
	if (SDL_WaitEvent(&e) != 1)
		return nullptr;
	return convert(e);
}

// Empties SDL's queue before the engine's own. Events dropped here skip convert, so the text a
// drop event carries must be freed by hand.
void Event::clear()
{
	SDL_Event e;
	while (SDL_PollEvent(&e))
	{
		if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT)
			SDL_free(e.drop.file);
	}
	// The namespace is needed to reach the base class; plain Event::clear() would name this method
	// and recurse.
	event::Event::clear();
}

Message *Event::convert(const SDL_Event &e) const
{
	std::vector<Variant> vargs;

	switch (e.type)
	{
	case SDL_QUIT:
	case SDL_APP_TERMINATING:
		return new Message("quit");
	case SDL_APP_LOWMEMORY:
		return new Message("lowmemory");
	case SDL_KEYDOWN:
	{
		if (e.key.repeat)
		{
			// Repeats reach the game only when it asked for them.
			KeyboardHooks *kb = hookOf<KeyboardHooks>(Module::M_KEYBOARD);
			// Without a keyboard module there is no setting to ask, so repeats go through.
			if (kb && !kb->hasKeyRepeat())
				return nullptr;
		}
		const char *key = getKeyName(e.key.keysym.sym);
		const char *sc = getScancodeName(e.key.keysym.scancode);
		vargs.emplace_back(key, strlen(key));
		vargs.emplace_back(sc, strlen(sc));
		vargs.emplace_back(e.key.repeat != 0);
		return new Message("keypressed", vargs);
	}
	case SDL_KEYUP:
	{
		const char *key = getKeyName(e.key.keysym.sym);
		const char *sc = getScancodeName(e.key.keysym.scancode);
		vargs.emplace_back(key, strlen(key));
		vargs.emplace_back(sc, strlen(sc));
		return new Message("keyreleased", vargs);
	}
	case SDL_TEXTINPUT:
		// The length is capped at the array size, so the read stays inside the event even if no
		// terminator is found.
		vargs.emplace_back(e.text.text, strnlen(e.text.text, sizeof(e.text.text)));
		return new Message("textinput", vargs);
	case SDL_TEXTEDITING:
		vargs.emplace_back(e.edit.text, strnlen(e.edit.text, sizeof(e.edit.text)));
		vargs.emplace_back((double) e.edit.start);
		vargs.emplace_back((double) e.edit.length);
		return new Message("textedited", vargs);
	case SDL_MOUSEMOTION:
	{
		double x = e.motion.x, y = e.motion.y;
		double dx = e.motion.xrel, dy = e.motion.yrel;
		windowToPixels(&x, &y);
		// Movement uses the same conversion as positions, which holds as long as that conversion
		// only scales and adds no offset.
		windowToPixels(&dx, &dy);
		vargs.emplace_back(x);
		vargs.emplace_back(y);
		vargs.emplace_back(dx);
		vargs.emplace_back(dy);
		// True when SDL made this mouse event up from a touch, so a game that handles touches
		// itself can skip it.
		vargs.emplace_back(e.motion.which == SDL_TOUCH_MOUSEID);
		return new Message("mousemoved", vargs);
	}
	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
	{
		// SDL numbers middle 2 and right 3; the engine the other way round.
		int button = e.button.button;
		// Middle turns from 2 to 3 and right from 3 to 2; left stays 1, and extra buttons from 4
		// up keep their numbers.
		if (button == SDL_BUTTON_MIDDLE)
			button = 3;
		else if (button == SDL_BUTTON_RIGHT)
			button = 2;
		double x = e.button.x, y = e.button.y;
		windowToPixels(&x, &y);
		vargs.emplace_back(x);
		vargs.emplace_back(y);
		vargs.emplace_back((double) button);
		vargs.emplace_back(e.button.which == SDL_TOUCH_MOUSEID);
		return new Message(e.type == SDL_MOUSEBUTTONDOWN ? "mousepressed" : "mousereleased", vargs);
	}
	case SDL_MOUSEWHEEL:
		vargs.emplace_back((double) e.wheel.x);
		vargs.emplace_back((double) e.wheel.y);
		return new Message("wheelmoved", vargs);
	case SDL_FINGERDOWN:
	case SDL_FINGERUP:
	case SDL_FINGERMOTION:
	{
		TouchInfo touch;
		touch.id = (int64_t) e.tfinger.fingerId;
		touch.x = e.tfinger.x;
		touch.y = e.tfinger.y;
		touch.dx = e.tfinger.dx;
		touch.dy = e.tfinger.dy;
		touch.pressure = e.tfinger.pressure;

		// SDL gives positions normalised to the window; the game sees pixels.
		int w = 1, h = 1;
		// Without a window module the factors stay 1 and the values stay normalised. With an 800
		// pixel wide window, an x of 0.5 becomes 400.
		if (WindowHooks *win = hookOf<WindowHooks>(Module::M_WINDOW))
			win->getPixelDimensions(w, h);
		touch.x *= w;
		touch.dx *= w;
		touch.y *= h;
		touch.dy *= h;

		// Told before the message exists, so the touch module is already up to date when the game
		// handles the event.
		if (TouchHooks *t = dynamic_cast<TouchHooks *>(Module::getInstance("voze.touch.sdl")))
			t->onEvent(e.type, touch);

		// The id travels as a pointer value that is never dereferenced; a double holds integers
		// exactly only up to 2^53.
		vargs.emplace_back((void *) (intptr_t) touch.id);
		vargs.emplace_back(touch.x);
		vargs.emplace_back(touch.y);
		vargs.emplace_back(touch.dx);
		vargs.emplace_back(touch.dy);
		vargs.emplace_back(touch.pressure);
		const char *name = e.type == SDL_FINGERDOWN ? "touchpressed" : e.type == SDL_FINGERUP ? "touchreleased" : "touchmoved";
		return new Message(name, vargs);
	}
	case SDL_JOYBUTTONDOWN:
	case SDL_JOYBUTTONUP:
	case SDL_JOYAXISMOTION:
	case SDL_JOYHATMOTION:
	case SDL_JOYDEVICEADDED:
	case SDL_JOYDEVICEREMOVED:
	case SDL_CONTROLLERBUTTONDOWN:
	case SDL_CONTROLLERBUTTONUP:
	case SDL_CONTROLLERAXISMOTION:
		return convertJoystickEvent(e);
	case SDL_WINDOWEVENT:
		return convertWindowEvent(e);
	case SDL_DROPFILE:
		return convertDrop(e);
	case SDL_DROPTEXT:
		// Dropped text gives no message, but its buffer belongs to the receiver and has to be
		// freed.
		SDL_free(e.drop.file);
		return nullptr;
	default:
		return nullptr;
	}
}

Message *Event::convertJoystickEvent(const SDL_Event &e) const
{
	JoystickHooks *js = hookOf<JoystickHooks>(Module::M_JOYSTICK);
	// With no joystick module there are no objects to refer to, so all these events are dropped.
	if (js == nullptr)
		return nullptr;

	std::vector<Variant> vargs;
	Object *stick = nullptr;
	switch (e.type)
	{
	case SDL_JOYBUTTONDOWN:
	case SDL_JOYBUTTONUP:
		if ((stick = js->getJoystickFromID(e.jbutton.which)) == nullptr)
			return nullptr;
		vargs.push_back(objectVariant(JOYSTICK_JOYSTICK_ID, stick));
		// SDL counts buttons from 0 and Lua from 1, so button 0 arrives as 1. Axes and hats are
		// shifted likewise.
		vargs.emplace_back((double) (e.jbutton.button + 1));
		return new Message(e.type == SDL_JOYBUTTONDOWN ? "joystickpressed" : "joystickreleased", vargs);
	case SDL_JOYAXISMOTION:
		if ((stick = js->getJoystickFromID(e.jaxis.which)) == nullptr)
			return nullptr;
		vargs.push_back(objectVariant(JOYSTICK_JOYSTICK_ID, stick));
		vargs.emplace_back((double) (e.jaxis.axis + 1));
		// Scales the signed 16-bit value: -32768 gives exactly -1, while 32767 gives just under 1.
		vargs.emplace_back((double) js->clampval(e.jaxis.value / 32768.0f));
		return new Message("joystickaxis", vargs);
	case SDL_JOYHATMOTION:
	{
		const char *hat = js->getHatName(e.jhat.value);
		// The name is checked first, so a hat value without one skips the joystick lookup.
		if (hat == nullptr || (stick = js->getJoystickFromID(e.jhat.which)) == nullptr)
			return nullptr;
		vargs.push_back(objectVariant(JOYSTICK_JOYSTICK_ID, stick));
		vargs.emplace_back((double) (e.jhat.hat + 1));
		vargs.emplace_back(hat, strlen(hat));
		return new Message("joystickhat", vargs);
	}
	case SDL_CONTROLLERBUTTONDOWN:
	case SDL_CONTROLLERBUTTONUP:
	{
		const char *button = js->getGamepadButtonName((SDL_GameControllerButton) e.cbutton.button);
		if (button == nullptr || (stick = js->getJoystickFromID(e.cbutton.which)) == nullptr)
			return nullptr;
		vargs.push_back(objectVariant(JOYSTICK_JOYSTICK_ID, stick));
		vargs.emplace_back(button, strlen(button));
		return new Message(e.type == SDL_CONTROLLERBUTTONDOWN ? "gamepadpressed" : "gamepadreleased", vargs);
	}
	case SDL_CONTROLLERAXISMOTION:
	{
		const char *axis = js->getGamepadAxisName((SDL_GameControllerAxis) e.caxis.axis);
		if (axis == nullptr || (stick = js->getJoystickFromID(e.caxis.which)) == nullptr)
			return nullptr;
		vargs.push_back(objectVariant(JOYSTICK_JOYSTICK_ID, stick));
		vargs.emplace_back(axis, strlen(axis));
		vargs.emplace_back((double) js->clampval(e.caxis.value / 32768.0f));
		return new Message("gamepadaxis", vargs);
	}
	case SDL_JOYDEVICEADDED:
		// For an added device, which is a device index; for a removed one it is an instance id,
		// hence the different lookups.
		if ((stick = js->addJoystick(e.jdevice.which)) == nullptr)
			return nullptr;
		vargs.push_back(objectVariant(JOYSTICK_JOYSTICK_ID, stick));
		return new Message("joystickadded", vargs);
	case SDL_JOYDEVICEREMOVED:
		if ((stick = js->getJoystickFromID(e.jdevice.which)) == nullptr)
			return nullptr;
		// The message holds its own reference, so the object outlives removal.
		vargs.push_back(objectVariant(JOYSTICK_JOYSTICK_ID, stick));
		js->removeJoystick(stick);
		return new Message("joystickremoved", vargs);
	default:
		return nullptr;
	}
}

Message *Event::convertWindowEvent(const SDL_Event &e) const
{
	std::vector<Variant> vargs;
	switch (e.window.event)
	{
	case SDL_WINDOWEVENT_FOCUS_GAINED:
	case SDL_WINDOWEVENT_FOCUS_LOST:
		vargs.emplace_back(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
		return new Message("focus", vargs);
	case SDL_WINDOWEVENT_ENTER:
	case SDL_WINDOWEVENT_LEAVE:
		vargs.emplace_back(e.window.event == SDL_WINDOWEVENT_ENTER);
		return new Message("mousefocus", vargs);
	case SDL_WINDOWEVENT_SHOWN:
	case SDL_WINDOWEVENT_HIDDEN:
		vargs.emplace_back(e.window.event == SDL_WINDOWEVENT_SHOWN);
		return new Message("visible", vargs);
	case SDL_WINDOWEVENT_RESIZED:
	{
		// The window size stands in for the pixel size if the window is gone. On a display with a
		// scale of 2, an 800 by 600 window sends 1600, 1200, 800, 600.
		int pw = e.window.data1, ph = e.window.data2;
		if (SDL_Window *win = SDL_GetWindowFromID(e.window.windowID))
			SDL_GL_GetDrawableSize(win, &pw, &ph);
		vargs.emplace_back((double) pw);
		vargs.emplace_back((double) ph);
		vargs.emplace_back((double) e.window.data1);
		vargs.emplace_back((double) e.window.data2);
		return new Message("resize", vargs);
	}
	case SDL_WINDOWEVENT_SIZE_CHANGED:
		// Goes to the window module alone; the game hears of a resize through the case above.
		if (WindowHooks *w = hookOf<WindowHooks>(Module::M_WINDOW))
			w->onSizeChanged(e.window.data1, e.window.data2);
		return nullptr;
	default:
		return nullptr;
	}
}

// Takes over the path held by the event and frees it at the single exit, whatever happened before.
// That is why the event must not be read for its path afterwards.
Message *Event::convertDrop(const SDL_Event &e) const
{
	Message *msg = nullptr;
	filesystem::Filesystem *fs = Module::getInstance<filesystem::Filesystem>(Module::M_FILESYSTEM);
	if (e.drop.file != nullptr && fs != nullptr)
	{
		std::string path = e.drop.file;
		std::vector<Variant> vargs;
		try
		{
			// The game may mount what the player handed it.
			fs->allowMountingForPath(path);
			if (fs->isRealDirectory(path))
			{
				vargs.emplace_back(path.data(), path.size());
				msg = new Message("directorydropped", vargs);
			}
			else
			{
				// ACQUIRE adopts the creation reference, so leaving this block gives it up and the
				// message's reference keeps the file alive.
				StrongRef<filesystem::DroppedFile> file(new filesystem::DroppedFile(path), StrongRef<filesystem::DroppedFile>::ACQUIRE);
				vargs.push_back(objectVariant(FILESYSTEM_DROPPED_FILE_ID, file));
				msg = new Message("filedropped", vargs);
			}
		}
		catch (const std::exception &)
		{
			// A failure costs only this one drop; swallowing it here also lets the path below be
			// freed.
			msg = nullptr;
		}
	}
	SDL_free(e.drop.file);
	return msg;
}

} // sdl
} // event
} // voze
