/*
 * Lets a game run with nobody in front of it. configure checks the settings of a run and installs
 * them, beginFrame counts the frames and fires the input script's events, and recordEvent writes
 * the events a game received back as script lines. Script lines are parsed into closures up front,
 * sorted by frame and fired through one cursor, so a malformed line stops configure before the
 * previous run's state is touched. The w_ functions at the end offer this to Lua. Script,
 * recording, virtual controllers and watcher belong to the main thread; other settings are atomics
 * or sit behind a mutex.
 */
#include "host/automation.h"
#include "common/Exception.h"
#include "host/audiosession.h"
#include "host/host.h"
#include "host/sdl/keynames.h"
#include "host/sdl/padnames.h"
#include "host/linux/watch.h"
#include "host/profiler.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

namespace voze
{
namespace automation
{

// The settings of a run, from the command-line options.
struct Settings
{
	bool headless = false;
	long frames = 0;        // 0: no limit
	double fixedDelta = 0;  // 0: measured frame times
	std::string inputFile;  // empty: no scripted input
	// Kept apart from the list because the flag alone makes answersMessageBoxes true. With the
	// option given and the list empty or used up, answerMessageBox still replies, with the escape
	// button or the last one.
	bool hasAnswers = false;
	std::string answers;    // the --messagebox list
	std::string screenshotFile; // empty: none
	std::vector<std::string> frameScreenshots; // --screenshot-at values, FRAME:FILE
	std::string profileFile; // empty: no profile
	double pixelScale = 0;  // 0: what the platform reports
	std::string recordFile; // empty: no recording
	std::string device;     // empty: the desktop; else a device profile's name
};

// Applies the settings for a new run and resets the frame count. Throws
// Exception for a malformed answer list or input script (naming the line)
// or an unknown device; nothing is changed then. A device sets the pixel
// scale unless the settings force one.
void configure(const Settings &settings);
// Back to interactive defaults.
void reset();

// One kind of scripted input event. parse checks the arguments (throwing
// Exception with the reason) and returns the action that injects the event.
struct InputEventKind
{
	const char *name;
	int minArgs;
	int maxArgs; // -1: the rest of the line is one argument
	const char *usage;
	// loadScript compares the argument count with minArgs and maxArgs before it calls parse, so a
	// parser may index the required arguments without testing the size. Checks belong in parse and
	// not in the action it returns: parse runs while configure can still refuse the script, the
	// action in the middle of a frame, where a problem can just be printed.
	std::function<std::function<void()>(const std::vector<std::string> &args)> parse;
};

// The known kinds (for documentation and --help).
const std::vector<InputEventKind> &getInputEventKinds();

namespace
{

// A parsed script line waiting for its frame. inject holds copies of the parsed arguments, so
// nothing refers back to the script's text.
struct ScriptedEvent
{
	long frame;
	std::function<void()> inject;
};

// These can be read from other threads while the main thread runs the game. They are separate
// atomics, not one snapshot: a reader that needs two of them to agree must not run while configure
// is replacing them.
std::atomic<bool> headless(false);
std::atomic<long> frameLimit(0);
std::atomic<double> fixedDelta(0.0);
std::atomic<double> virtualTime(0.0);
std::atomic<long> frame(0);
std::atomic<double> pixelScale(0.0);
// Points into the static profile table, so it is safe to read from any thread.
std::atomic<const devices::Profile *> device(nullptr);
// Guards screenshotFile, which as a string cannot be an atomic like the settings above.
std::mutex screenshotMutex;
std::string screenshotFile;
// --screenshot-at, by frame (main thread only); the flag spares the frames
// of a run without them any lookup.
std::multimap<long, std::string> frameShots;
// Equals !frameShots.empty(). configure, takeFrameScreenshots and endRun set it right after they
// change the map, and new code that changes the map has to do the same.
std::atomic<bool> hasFrameShots(false);

// --watch (main thread only). The watcher lives for the process, across runs.
std::unique_ptr<Watcher> watcher;
// Set by pollWatcher and cleared by configure. While it is set the watcher is not polled, so one
// burst of changes queues one quit.
bool restartPending = false;
// How long a burst of changes must have been quiet before the game restarts.
const std::chrono::milliseconds WATCH_SETTLE(200);

// Only the main thread touches the script; answers may come from anywhere.
std::vector<ScriptedEvent> script;
// Index of the next event to fire. It just moves forward and so relies on the script being sorted
// by frame.
size_t scriptPos = 0;

// The --record file and the numbers it gives controllers (main thread only).
FILE *recordFile = nullptr;
// SDL instance ids and the numbers the recording uses for them. The input of a device missing here
// is not recorded, since a replay would have no controller to apply it to.
std::map<SDL_JoystickID, long> recordedSticks;
long nextRecordedStick = 1;

// The numbering is forgotten together with the file, so the next recording starts again at
// controller 1. Calling this with no recording open is harmless.
void closeRecording()
{
	if (recordFile != nullptr)
		fclose(recordFile);
	recordFile = nullptr;
	recordedSticks.clear();
	nextRecordedStick = 1;
}

// Main thread only, like the script.
unsigned char scriptedKeys[SDL_NUM_SCANCODES];
// Bit n - 1 stands for SDL's button n: the left button is 1, and the right one, SDL's button 3, is
// 4.
unsigned scriptedButtons = 0;
bool scriptedPositionSet = false;
int scriptedX = 0, scriptedY = 0;

// scriptedX and scriptedY keep their old values. They mean nothing while scriptedPositionSet is
// false, which getScriptedMousePosition tests first.
void resetScriptedState()
{
	memset(scriptedKeys, 0, sizeof(scriptedKeys));
	scriptedButtons = 0;
	scriptedPositionSet = false;
}

// Takes the coordinates as they stand in the SDL event, after the factor of sdlUnitsPerWindowUnit
// has been applied, not the numbers of the script line.
void noteScriptedPosition(int x, int y)
{
	scriptedPositionSet = true;
	scriptedX = x;
	scriptedY = y;
}

// Guards the three variables below. Reading an answer and advancing answerPos have to happen under
// one lock, or two boxes on different threads could take the same answer.
std::mutex answersMutex;
bool hasAnswerList = false;
std::vector<int> answerList;
size_t answerPos = 0;

// Accepts the text if strtod consumes it to the end: '1.5' passes, '1.5x' leaves end at the 'x'
// and throws. errno is cleared first because strtod sets it on a range error but does not reset it
// on success. Empty text needs its own test, as end then already points at the terminator.
// isfinite refuses 'inf' and 'nan', which strtod takes for numbers.
double parseNumber(const std::string &s, const char *what)
{
	char *end = nullptr;
	errno = 0;
	double v = strtod(s.c_str(), &end);
	if (s.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
		throw Exception("%s must be a number, got '%s'", what, s.c_str());
	return v;
}

// The same checks as parseNumber, in base 10 and with an inclusive lower bound: with min 0 a '0'
// passes and '-1' throws. '3.0' is refused, since strtol stops at the point.
long parseInteger(const std::string &s, const char *what, long min)
{
	char *end = nullptr;
	errno = 0;
	long v = strtol(s.c_str(), &end, 10);
	if (s.empty() || *end != '\0' || errno == ERANGE)
		throw Exception("%s must be an integer, got '%s'", what, s.c_str());
	if (v < min)
		throw Exception("%s must be at least %ld, got %ld", what, min, v);
	return v;
}

bool parseBoolean(const std::string &s, const char *what)
{
	if (s == "true" || s == "1")
		return true;
	if (s == "false" || s == "0")
		return false;
	throw Exception("%s must be true or false, got '%s'", what, s.c_str());
}

// Zeroing the whole union lets callers fill in just the fields they care about. textinput depends
// on it for the terminator behind its text.
SDL_Event newEvent(Uint32 type)
{
	SDL_Event e;
	SDL_zero(e);
	e.type = type;
	return e;
}

// A failed push is reported and the run goes on. SDL_PushEvent returns 0 when an event filter
// drops the event, and that is not treated as a failure.
void push(SDL_Event &e)
{
	if (SDL_PushEvent(&e) < 0)
		fprintf(stderr, "scripted input: could not inject an event: %s\n", SDL_GetError());
}

// The window scripted window events refer to: the one with the GL context,
// when there is one (0 otherwise, and the translation uses the event's values).
Uint32 currentWindowID()
{
	SDL_Window *w = SDL_GL_GetCurrentWindow();
	return w ? SDL_GetWindowID(w) : 0;
}

// Names are resolved while the script loads, so an unknown key refuses the script. When the line
// gives no scancode, it is looked up as the event fires, because SDL_GetScancodeFromKey answers
// from the keyboard layout in use at that moment.
std::function<void()> keyEvent(Uint32 type, const std::vector<std::string> &a)
{
	SDL_Keycode key;
	if (!host::sdl::getKeyFromName(a[0], key))
		throw Exception("unknown key '%s'", a[0].c_str());
	SDL_Scancode sc = SDL_SCANCODE_UNKNOWN;
	if (a.size() > 1 && !host::sdl::getScancodeFromName(a[1], sc))
		throw Exception("unknown scancode '%s'", a[1].c_str());
	bool isrepeat = a.size() > 2 && parseBoolean(a[2], "repeat");
	bool explicitScancode = a.size() > 1;
	return [=]() {
		SDL_Event e = newEvent(type);
		e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
		e.key.repeat = isrepeat ? 1 : 0;
		e.key.keysym.sym = key;
		e.key.keysym.scancode = explicitScancode ? sc : SDL_GetScancodeFromKey(key);
		e.key.windowID = currentWindowID();
		// Keeps the table index in range. SDL_SCANCODE_UNKNOWN is 0 and means that no physical key
		// is known, so such an event is sent without marking a key as held.
		if (e.key.keysym.scancode > SDL_SCANCODE_UNKNOWN && e.key.keysym.scancode < SDL_NUM_SCANCODES)
			scriptedKeys[e.key.keysym.scancode] = type == SDL_KEYDOWN;
		push(e);
	};
}

// Positions go to SDL as they are, as fractions of the window, with none of the scaling the mouse
// events need. Pressure is 1 when it is not given. The test for exactly four arguments catches a
// DX without its DY: 'touchpressed 1 0.5 0.5 0.1' throws, and one more number makes it valid.
std::function<void()> touchEvent(Uint32 type, const std::vector<std::string> &a)
{
	long id = parseInteger(a[0], "touch id", LONG_MIN);
	float x = (float) parseNumber(a[1], "x");
	float y = (float) parseNumber(a[2], "y");
	float dx = a.size() > 3 ? (float) parseNumber(a[3], "dx") : 0.0f;
	float dy = a.size() > 4 ? (float) parseNumber(a[4], "dy") : 0.0f;
	float pressure = a.size() > 5 ? (float) parseNumber(a[5], "pressure") : 1.0f;
	if (a.size() == 4)
		throw Exception("dx needs dy");
	return [=]() {
		SDL_Event e = newEvent(type);
		// One fixed touch device for the whole script; its fingers are told apart by fingerId.
		e.tfinger.touchId = 1;
		e.tfinger.fingerId = (SDL_FingerID) id;
		e.tfinger.x = x;
		e.tfinger.y = y;
		e.tfinger.dx = dx;
		e.tfinger.dy = dy;
		e.tfinger.pressure = pressure;
		push(e);
	};
}

// SDL's mouse coordinates per window unit. Scripted and recorded mouse
// positions are in window units; under a forced pixel scale the platform
// window is made in pixels, so SDL reports and takes positions that many
// times larger.
double sdlUnitsPerWindowUnit()
{
	double scale = pixelScale;
	SDL_Window *w = SDL_GL_GetCurrentWindow();
	// Without a forced scale, or before there is a GL window to measure, positions pass through
	// unchanged.
	if (scale <= 0.0 || w == nullptr)
		return 1.0;
	int sw = 0, sh = 0, pw = 0, ph = 0;
	SDL_GetWindowSize(w, &sw, &sh);
	SDL_GL_GetDrawableSize(w, &pw, &ph);
	// The forced ratio divided by the ratio the drawable already has. A forced scale of 3 on a
	// window of 1200 units and 1200 pixels gives 3 * 1200 / 1200 = 3, so x 100 becomes 300. If the
	// drawable had 2400 pixels, the factor would be 1.5.
	return pw > 0 && sw > 0 ? scale * sw / pw : 1.0;
}

int toSDLUnits(double v, double factor)
{
	// The value is clamped while still a double, because converting one that int cannot hold is
	// undefined. Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
	double r = std::round(v * factor);
	return (int) std::max((double) INT32_MIN, std::min((double) INT32_MAX, r));
}

// Engine mouse buttons (1 left, 2 right, 3 middle) to SDL's numbering.
Uint8 sdlButton(long b)
{
	// SDL numbers the middle button 2 and the right one 3, the reverse of the engine, so the two
	// are swapped and other numbers pass through. scriptButton is the inverse, used when
	// recording.
	if (b == 2)
		return SDL_BUTTON_RIGHT;
	if (b == 3)
		return SDL_BUTTON_MIDDLE;
	return (Uint8) b;
}

// Arguments are checked at load, but the scale factor is taken when the event fires, since it
// depends on the window that exists then. The button mask and the pointer position change before
// the push, so code that polls them sees the press no later than code that handles the event.
std::function<void()> mouseButtonEvent(Uint32 type, const std::vector<std::string> &a)
{
	double x = parseNumber(a[0], "x");
	double y = parseNumber(a[1], "y");
	long button = parseInteger(a[2], "button", 1);
	// SDL's event holds the button in 8 bits, where 256 would wrap to 0.
	if (button > 255)
		throw Exception("button must be at most 255");
	bool istouch = a.size() > 3 && parseBoolean(a[3], "istouch");
	return [=]() {
		SDL_Event e = newEvent(type);
		e.button.button = sdlButton(button);
		e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
		e.button.clicks = 1;
		double f = sdlUnitsPerWindowUnit();
		e.button.x = toSDLUnits(x, f);
		e.button.y = toSDLUnits(y, f);
		// SDL marks mouse events made from touches with this id. recordEvent turns the same mark
		// back into the ISTOUCH argument.
		e.button.which = istouch ? SDL_TOUCH_MOUSEID : 0;
		e.button.windowID = currentWindowID();
		// SDL's mask has room for buttons 1 to 32 only.
		if (e.button.button >= 1 && e.button.button <= 32)
		{
			if (type == SDL_MOUSEBUTTONDOWN)
				scriptedButtons |= SDL_BUTTON(e.button.button);
			else
				scriptedButtons &= ~SDL_BUTTON(e.button.button);
		}
		noteScriptedPosition(e.button.x, e.button.y);
		push(e);
	};
}

// Serves the window events that come in opposite pairs (focus, mousefocus, visible): the caller
// names the SDL event for true and the one for false.
std::function<void()> windowEvent(Uint8 whenTrue, Uint8 whenFalse, const std::vector<std::string> &a)
{
	bool v = parseBoolean(a[0], "value");
	return [=]() {
		SDL_Event e = newEvent(SDL_WINDOWEVENT);
		e.window.event = v ? whenTrue : whenFalse;
		e.window.windowID = currentWindowID();
		push(e);
	};
}

std::function<void()> plainEvent(Uint32 type)
{
	return [=]() {
		SDL_Event e = newEvent(type);
		push(e);
	};
}

std::function<void()> dropEvent(const std::vector<std::string> &a)
{
	std::string path = a[0];
	return [=]() {
		SDL_Event e = newEvent(SDL_DROPFILE);
		// The translation frees the text, as it does for SDL's own drops.
		e.drop.file = SDL_strdup(path.c_str());
		e.drop.windowID = currentWindowID();
		// When the push fails nobody receives the event, so the copy has to be released here. That
		// is why this does not go through push, which knows nothing of the text.
		if (SDL_PushEvent(&e) < 0)
			SDL_free(e.drop.file);
	};
}

// Virtual controllers of the input script, by the script's own numbers.
// Their state is set through SDL, which reports the changes as a real
// device's on the next event pump.
struct VirtualStick
{
	SDL_Joystick *joystick = nullptr;
	// Null until virtualController opens it. Raw joystick events do without it.
	SDL_GameController *controller = nullptr;
};
std::map<long, VirtualStick> virtualSticks;
bool startedJoysticks = false; // the script started SDL's joystick subsystem

// SDL's device indices shift as devices come and go, so the index is looked up from the instance
// id whenever it is needed and not stored. Gives -1 when the device is no longer listed.
int deviceIndexOf(SDL_Joystick *j)
{
	SDL_JoystickID id = SDL_JoystickInstanceID(j);
	for (int d = 0; d < SDL_NumJoysticks(); d++)
	{
		if (SDL_JoystickGetDeviceInstanceID(d) == id)
			return d;
	}
	return -1;
}

// Detaching needs the device index, which is found through the open joystick, so it comes before
// the closes. The pointers in v are dangling afterwards, and the caller has to drop the map entry,
// as both callers do.
void detachVirtualStick(VirtualStick &v)
{
	int d = deviceIndexOf(v.joystick);
	if (d >= 0)
		SDL_JoystickDetachVirtual(d);
	if (v.controller != nullptr)
		SDL_GameControllerClose(v.controller);
	SDL_JoystickClose(v.joystick);
}

// The controllers are closed before the subsystem they live in is given up. SDL counts the starts
// of a subsystem, so this quit undoes the script's own start and leaves joysticks running if the
// game has started them too.
void detachVirtualSticks()
{
	for (auto &v : virtualSticks)
		detachVirtualStick(v.second);
	virtualSticks.clear();
	if (startedJoysticks)
		SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
	startedJoysticks = false;
}

// The controller for a script number, or null with a message.
VirtualStick *findVirtualStick(long id)
{
	auto it = virtualSticks.find(id);
	if (it == virtualSticks.end())
	{
		fprintf(stderr, "scripted input: no controller %ld is attached\n", id);
		return nullptr;
	}
	return &it->second;
}

// Opens the mapped view of the stick on first use and keeps it until the stick is detached. Null
// when SDL knows no gamepad mapping for the device; SDL's binding lookups then report no binding,
// which the callers turn into an error. A null result is not remembered, so a later gamepadmapping
// line can still make the stick usable as a gamepad.
SDL_GameController *virtualController(VirtualStick &v)
{
	if (v.controller == nullptr)
	{
		int d = deviceIndexOf(v.joystick);
		if (d >= 0 && SDL_IsGameController(d))
			v.controller = SDL_GameControllerOpen(d);
	}
	return v.controller;
}

// -1..1 as SDL's axis reading (what the event translation divides by 32768).
Sint16 axisValue(double v)
{
	// 1 gives 32768, one more than Sint16 holds, and is clamped to 32767. -1 gives exactly -32768,
	// and 0.5 gives 16384.
	double raw = std::round(v * 32768.0);
	return (Sint16) std::max(-32768.0, std::min(32767.0, raw));
}

void warnSDL(const char *what)
{
	fprintf(stderr, "scripted input: %s: %s\n", what, SDL_GetError());
}

// Gets the rest of the line as one argument and splits it here, since the name at the end may hold
// blanks. Extraction stops at the first missing word and leaves the later defaults in place: '0'
// alone is a gamepad with 6 axes, 15 buttons and no hat. A name needs the three counts before it:
// '1 joystick 2 8 0 My Stick' is named 'My Stick', while '1 joystick My Stick' takes 'My' for the
// axis count and throws.
std::function<void()> attachEvent(const std::vector<std::string> &a)
{
	std::istringstream words(a[0]);
	std::string idText, type = "gamepad", axesText, buttonsText, hatsText;
	words >> idText >> type;
	long id = parseInteger(idText, "controller", 0);
	if (type != "gamepad" && type != "joystick")
		throw Exception("controller type must be gamepad or joystick, got '%s'", type.c_str());
	bool gamepad = type == "gamepad";
	long axes = gamepad ? 6 : 2, buttons = gamepad ? 15 : 4, hats = gamepad ? 0 : 1;
	if (words >> axesText)
	{
		if (!(words >> buttonsText >> hatsText))
			throw Exception("give the axis, button and hat counts together");
		axes = parseInteger(axesText, "axes", 0);
		buttons = parseInteger(buttonsText, "buttons", 0);
		hats = parseInteger(hatsText, "hats", 0);
		if (axes > 64 || buttons > 64 || hats > 16)
			throw Exception("at most 64 axes, 64 buttons and 16 hats");
	}
	std::string name;
	std::getline(words, name);
	size_t b = name.find_first_not_of(" \t");
	name = b == std::string::npos ? (gamepad ? "Virtual Gamepad" : "Virtual Joystick") : name.substr(b);

	return [=]() {
		// Tested when the event fires and not at load, because whether a number is free depends on
		// the joystickadded and joystickremoved lines that ran before.
		if (virtualSticks.count(id))
		{
			fprintf(stderr, "scripted input: controller %ld is already attached\n", id);
			return;
		}
		if (!startedJoysticks)
		{
			if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) < 0)
				return warnSDL("no joystick support");
			startedJoysticks = true;
		}
		SDL_VirtualJoystickDesc desc;
		SDL_zero(desc);
		desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
		desc.type = gamepad ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
		desc.naxes = (Uint16) axes;
		desc.nbuttons = (Uint16) buttons;
		desc.nhats = (Uint16) hats;
		// Each mask has its lowest bits set: 15 buttons give (1 << 15) - 1 = 0x7FFF and 6 axes
		// give 0x3F. Counts above SDL's own maximum are cut, since higher bits name no gamepad
		// input and a shift by 32 or more would be undefined.
		if (gamepad)
		{
			// Button i and axis i are SDL's gamepad button and axis i.
			desc.button_mask = (Uint32) ((1u << std::min<long>(buttons, SDL_CONTROLLER_BUTTON_MAX)) - 1);
			desc.axis_mask = (Uint32) ((1u << std::min<long>(axes, SDL_CONTROLLER_AXIS_MAX)) - 1);
		}
		// A USB-style identity (the open pid.codes vendor) gives the GUID the
		// shape SDL matches mappings against; gamepads and joysticks differ.
		desc.vendor_id = 0x1209;
		desc.product_id = gamepad ? 0x0001 : 0x0002;
		desc.name = name.c_str();
		int d = SDL_JoystickAttachVirtualEx(&desc);
		if (d < 0)
			return warnSDL("could not attach a virtual controller");
		VirtualStick v;
		v.joystick = SDL_JoystickOpen(d);
		if (v.joystick == nullptr)
		{
			SDL_JoystickDetachVirtual(d);
			return warnSDL("could not open a virtual controller");
		}
		// Reached when both the attach and the open have worked, so an entry in the map has an
		// open joystick. A failed open takes the device away again above.
		virtualSticks[id] = v;
	};
}

std::function<void()> detachEvent(const std::vector<std::string> &a)
{
	long id = parseInteger(a[0], "controller", 0);
	return [=]() {
		if (VirtualStick *v = findVirtualStick(id))
		{
			// v points into the map, so the stick is detached before the erase destroys it.
			detachVirtualStick(*v);
			virtualSticks.erase(id);
		}
	};
}

// Changes one input of a virtual controller.
std::function<void()> stickEvent(long id, std::function<int(VirtualStick &)> change)
{
	// change has to return a negative number and leave SDL's error text set when it fails, because
	// warnSDL prints that text. SDL_SetError does both at once, as it returns -1.
	return [=]() {
		VirtualStick *v = findVirtualStick(id);
		if (v != nullptr && change(*v) < 0)
			warnSDL("could not change a virtual controller");
	};
}

std::function<void()> joystickButtonEvent(bool pressed, const std::vector<std::string> &a)
{
	long id = parseInteger(a[0], "controller", 0);
	// Scripts count buttons, axes and hats from 1 and SDL from 0, so button 1 of a script is SDL's
	// button 0.
	int button = (int) parseInteger(a[1], "button", 1) - 1;
	return stickEvent(id, [=](VirtualStick &v) {
		return SDL_JoystickSetVirtualButton(v.joystick, button, pressed ? SDL_PRESSED : SDL_RELEASED);
	});
}

std::function<void()> gamepadButtonEvent(bool pressed, const std::vector<std::string> &a)
{
	long id = parseInteger(a[0], "controller", 0);
	SDL_GameControllerButton button;
	if (!host::sdl::getGamepadButtonFromName(a[1].c_str(), button))
		throw Exception("unknown gamepad button '%s'", a[1].c_str());
	return stickEvent(id, [=](VirtualStick &v) {
		// Through the controller's mapping to the raw input it reads.
		SDL_GameController *c = virtualController(v);
		SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(c, button);
		// A gamepad button need not be a raw button: the mapping may read it from an axis or a
		// hat. A press on an axis sends the full positive value and a release sends 0; a hat is
		// set to the bound direction and then back to its centre.
		switch (bind.bindType)
		{
		case SDL_CONTROLLER_BINDTYPE_BUTTON:
			return SDL_JoystickSetVirtualButton(v.joystick, bind.value.button, pressed ? SDL_PRESSED : SDL_RELEASED);
		case SDL_CONTROLLER_BINDTYPE_AXIS:
			return SDL_JoystickSetVirtualAxis(v.joystick, bind.value.axis, pressed ? 32767 : 0);
		case SDL_CONTROLLER_BINDTYPE_HAT:
			return SDL_JoystickSetVirtualHat(v.joystick, bind.value.hat.hat, pressed ? (Uint8) bind.value.hat.hat_mask : SDL_HAT_CENTERED);
		default:
			return SDL_SetError("the controller has no gamepad button %s", SDL_GameControllerGetStringForButton(button));
		}
	});
}

typedef std::vector<std::string> Args;

// Every kind of scripted event: adding one is one entry here.
const std::vector<InputEventKind> &kinds()
{
	// Built on the first call and kept for the process, so the reference getInputEventKinds hands
	// out and the iterators in loadScript stay valid.
	static const std::vector<InputEventKind> k = {
		{ "quit", 0, 0, "quit", [](const Args &) { return plainEvent(SDL_QUIT); } },
		{ "lowmemory", 0, 0, "lowmemory", [](const Args &) { return plainEvent(SDL_APP_LOWMEMORY); } },
		{ "background", 0, 0, "background", [](const Args &) { return plainEvent(SDL_APP_DIDENTERBACKGROUND); } },
		{ "foreground", 0, 0, "foreground", [](const Args &) { return plainEvent(SDL_APP_WILLENTERFOREGROUND); } },
		{ "audiointerruption", 1, 1, "audiointerruption began|ended",
		  [](const Args &a) {
			  if (a[0] != "began" && a[0] != "ended")
				  throw Exception("expected began or ended, got '%s'", a[0].c_str());
			  int type = a[0] == "began" ? 1 : 0;
			  return std::function<void()>([=]() { host::postAudioSessionInterruption(type); });
		  } },
		{ "appactive", 0, 0, "appactive", [](const Args &) { return std::function<void()>(host::postApplicationBecameActive); } },
		{ "keypressed", 1, 3, "keypressed KEY [SCANCODE [REPEAT]]",
		  [](const Args &a) { return keyEvent(SDL_KEYDOWN, a); } },
		{ "keyreleased", 1, 2, "keyreleased KEY [SCANCODE]",
		  [](const Args &a) { return keyEvent(SDL_KEYUP, a); } },
		{ "textinput", 1, -1, "textinput TEXT  (\"TEXT\" keeps blanks at either end)",
		  [](const Args &a) {
			  std::string text = a[0];
			  // One enclosing pair of quotes is taken off and inner quotes stay, so ""hi"" gives
			  // "hi" with its quotes. recordEvent adds such a pair where the text needs it.
			  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
				  text = text.substr(1, text.size() - 2);
			  // The text must be strictly shorter than SDL's buffer, so that a zero byte of the
			  // cleared event remains behind it as the terminator. sizeof does not evaluate its
			  // operand, so the null pointer is not read.
			  if (text.size() >= sizeof(((SDL_TextInputEvent *) nullptr)->text))
				  throw Exception("text is longer than %d bytes", (int) sizeof(((SDL_TextInputEvent *) nullptr)->text) - 1);
			  return std::function<void()>([=]() {
				  SDL_Event e = newEvent(SDL_TEXTINPUT);
				  memcpy(e.text.text, text.data(), text.size());
				  e.text.windowID = currentWindowID();
				  push(e);
			  });
		  } },
		{ "touchpressed", 3, 6, "touchpressed ID X Y [DX DY [PRESSURE]]  (X, Y in 0..1)",
		  [](const Args &a) { return touchEvent(SDL_FINGERDOWN, a); } },
		{ "touchmoved", 3, 6, "touchmoved ID X Y [DX DY [PRESSURE]]",
		  [](const Args &a) { return touchEvent(SDL_FINGERMOTION, a); } },
		{ "touchreleased", 3, 6, "touchreleased ID X Y [DX DY [PRESSURE]]",
		  [](const Args &a) { return touchEvent(SDL_FINGERUP, a); } },
		{ "mousemoved", 2, 5, "mousemoved X Y [DX DY [ISTOUCH]]",
		  [](const Args &a) {
			  double x = parseNumber(a[0], "x");
			  double y = parseNumber(a[1], "y");
			  // Three arguments would be X Y DX. With that case refused, a size above 3 means that
			  // DX and DY are both there.
			  if (a.size() == 3)
				  throw Exception("dx needs dy");
			  double dx = a.size() > 3 ? parseNumber(a[2], "dx") : 0.0;
			  double dy = a.size() > 3 ? parseNumber(a[3], "dy") : 0.0;
			  bool istouch = a.size() > 4 && parseBoolean(a[4], "istouch");
			  return std::function<void()>([=]() {
				  SDL_Event e = newEvent(SDL_MOUSEMOTION);
				  double f = sdlUnitsPerWindowUnit();
				  e.motion.x = toSDLUnits(x, f);
				  e.motion.y = toSDLUnits(y, f);
				  e.motion.xrel = toSDLUnits(dx, f);
				  e.motion.yrel = toSDLUnits(dy, f);
				  e.motion.which = istouch ? SDL_TOUCH_MOUSEID : 0;
				  e.motion.windowID = currentWindowID();
				  // The buttons held by earlier scripted presses, so that movement between a press
				  // and its release reads as a drag.
				  e.motion.state = scriptedButtons;
				  noteScriptedPosition(e.motion.x, e.motion.y);
				  push(e);
			  });
		  } },
		{ "mousepressed", 3, 4, "mousepressed X Y BUTTON [ISTOUCH]  (1 left, 2 right, 3 middle)",
		  [](const Args &a) { return mouseButtonEvent(SDL_MOUSEBUTTONDOWN, a); } },
		{ "mousereleased", 3, 4, "mousereleased X Y BUTTON [ISTOUCH]",
		  [](const Args &a) { return mouseButtonEvent(SDL_MOUSEBUTTONUP, a); } },
		{ "wheelmoved", 2, 2, "wheelmoved X Y",
		  [](const Args &a) {
			  int x = (int) parseInteger(a[0], "x", INT32_MIN);
			  int y = (int) parseInteger(a[1], "y", INT32_MIN);
			  return std::function<void()>([=]() {
				  SDL_Event e = newEvent(SDL_MOUSEWHEEL);
				  e.wheel.x = x;
				  e.wheel.y = y;
				  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
				  e.wheel.windowID = currentWindowID();
				  push(e);
			  });
		  } },
		{ "focus", 1, 1, "focus true|false",
		  [](const Args &a) { return windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST, a); } },
		{ "mousefocus", 1, 1, "mousefocus true|false",
		  [](const Args &a) { return windowEvent(SDL_WINDOWEVENT_ENTER, SDL_WINDOWEVENT_LEAVE, a); } },
		{ "visible", 1, 1, "visible true|false",
		  [](const Args &a) { return windowEvent(SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_HIDDEN, a); } },
		{ "resize", 2, 2, "resize WIDTH HEIGHT",
		  [](const Args &a) {
			  int w = (int) parseInteger(a[0], "width", 1);
			  int h = (int) parseInteger(a[1], "height", 1);
			  return std::function<void()>([=]() {
				  SDL_Event e = newEvent(SDL_WINDOWEVENT);
				  e.window.event = SDL_WINDOWEVENT_RESIZED;
				  e.window.data1 = w;
				  e.window.data2 = h;
				  e.window.windowID = currentWindowID();
				  push(e);
			  });
		  } },
		{ "joystickadded", 1, -1, "joystickadded ID [gamepad|joystick [AXES BUTTONS HATS [NAME]]]  (attaches a virtual controller)",
		  [](const Args &a) { return attachEvent(a); } },
		{ "joystickremoved", 1, 1, "joystickremoved ID", [](const Args &a) { return detachEvent(a); } },
		{ "joystickpressed", 2, 2, "joystickpressed ID BUTTON", [](const Args &a) { return joystickButtonEvent(true, a); } },
		{ "joystickreleased", 2, 2, "joystickreleased ID BUTTON", [](const Args &a) { return joystickButtonEvent(false, a); } },
		{ "joystickaxis", 3, 3, "joystickaxis ID AXIS VALUE  (VALUE in -1..1)",
		  [](const Args &a) {
			  long id = parseInteger(a[0], "controller", 0);
			  int axis = (int) parseInteger(a[1], "axis", 1) - 1;
			  Sint16 value = axisValue(parseNumber(a[2], "value"));
			  return stickEvent(id, [=](VirtualStick &v) { return SDL_JoystickSetVirtualAxis(v.joystick, axis, value); });
		  } },
		{ "joystickhat", 3, 3, "joystickhat ID HAT c|u|r|d|l|ru|rd|lu|ld",
		  [](const Args &a) {
			  long id = parseInteger(a[0], "controller", 0);
			  int hat = (int) parseInteger(a[1], "hat", 1) - 1;
			  Uint8 bits;
			  if (!host::sdl::getHatFromName(a[2].c_str(), bits))
				  throw Exception("unknown hat direction '%s'", a[2].c_str());
			  return stickEvent(id, [=](VirtualStick &v) { return SDL_JoystickSetVirtualHat(v.joystick, hat, bits); });
		  } },
		{ "gamepadpressed", 2, 2, "gamepadpressed ID BUTTON  (a, b, x, y, back, guide, start, dpup ...)",
		  [](const Args &a) { return gamepadButtonEvent(true, a); } },
		{ "gamepadreleased", 2, 2, "gamepadreleased ID BUTTON", [](const Args &a) { return gamepadButtonEvent(false, a); } },
		{ "gamepadaxis", 3, 3, "gamepadaxis ID AXIS VALUE  (leftx ... triggerright; triggers 0..1)",
		  [](const Args &a) {
			  long id = parseInteger(a[0], "controller", 0);
			  SDL_GameControllerAxis axis;
			  if (!host::sdl::getGamepadAxisFromName(a[1].c_str(), axis))
				  throw Exception("unknown gamepad axis '%s'", a[1].c_str());
			  double value = parseNumber(a[2], "value");
			  // A trigger's 0..1 is stretched to -1..1 before axisValue: 0 becomes -32768, 0.5
			  // becomes 0 and 1 becomes 32767. A stick axis is passed on as it is, so its 0 is raw
			  // 0.
			  bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
			  // A trigger's whole raw range is its 0..1.
			  Sint16 raw = trigger ? axisValue(value * 2.0 - 1.0) : axisValue(value);
			  return stickEvent(id, [=](VirtualStick &v) {
				  SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(virtualController(v), axis);
				  if (bind.bindType != SDL_CONTROLLER_BINDTYPE_AXIS)
					  return SDL_SetError("the controller has no gamepad axis %s", a[1].c_str());
				  return SDL_JoystickSetVirtualAxis(v.joystick, bind.value.axis, raw);
			  });
		  } },
		{ "gamepadmapping", 1, -1, "gamepadmapping ID NAME,KEY:BIND,...  (SDL's mapping for the controller, without its GUID)",
		  [](const Args &a) {
			  std::istringstream words(a[0]);
			  std::string idText, fields;
			  words >> idText;
			  long id = parseInteger(idText, "controller", 0);
			  std::getline(words, fields);
			  size_t b = fields.find_first_not_of(" \t");
			  if (b == std::string::npos)
				  throw Exception("missing mapping");
			  fields = fields.substr(b);
			  return stickEvent(id, [=](VirtualStick &v) {
				  // Room for 32 hexadecimal digits and the terminator. An SDL mapping begins with
				  // the device's GUID, which the script leaves out, so it is put in front here.
				  // SDL_GameControllerAddMapping returns 1 for a new mapping, 0 for an updated one
				  // and -1 on failure, which suits stickEvent's test for a negative result.
				  char guid[33];
				  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(v.joystick), guid, sizeof(guid));
				  return SDL_GameControllerAddMapping((std::string(guid) + "," + fields).c_str());
			  });
		  } },
		{ "filedropped", 1, -1, "filedropped PATH", [](const Args &a) { return dropEvent(a); } },
		{ "directorydropped", 1, -1, "directorydropped PATH", [](const Args &a) { return dropEvent(a); } },
	};
	return k;
}

// Turns the file into closures ready to fire. Blank lines and lines starting with '#' are skipped
// but still counted, so the line number in a message matches the file. Whatever fails in a line,
// from the frame number to the parser of its kind, is caught and thrown again with the file and
// the line in front.
std::vector<ScriptedEvent> loadScript(const std::string &file)
{
	std::ifstream in(file);
	if (!in)
		throw Exception("Could not open input script %s", file.c_str());

	std::vector<ScriptedEvent> events;
	std::string line;
	int lineno = 0;
	while (std::getline(in, line))
	{
		lineno++;
		// In a file with CRLF line ends getline leaves the '\r', which would otherwise become part
		// of a text or a path.
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		size_t start = line.find_first_not_of(" \t");
		if (start == std::string::npos || line[start] == '#')
			continue;

		std::istringstream words(line);
		std::string frameText, name;
		words >> frameText >> name;
		try
		{
			long f = parseInteger(frameText, "frame", 0);
			if (name.empty())
				throw Exception("missing event name");
			auto kind = std::find_if(kinds().begin(), kinds().end(),
			                         [&](const InputEventKind &k) { return name == k.name; });
			if (kind == kinds().end())
				throw Exception("unknown event '%s'", name.c_str());

			Args args;
			if (kind->maxArgs < 0)
			{
				// The rest of the line, without the separating blanks.
				std::string rest;
				std::getline(words, rest);
				size_t b = rest.find_first_not_of(" \t");
				if (b != std::string::npos)
					args.push_back(rest.substr(b));
			}
			else
			{
				std::string w;
				while (words >> w)
					args.push_back(w);
			}
			// A kind that takes the rest of the line has one argument or none: 'textinput' with
			// nothing behind it has none and fails its minimum of 1.
			int max = kind->maxArgs < 0 ? 1 : kind->maxArgs;
			if ((int) args.size() < kind->minArgs || (int) args.size() > max)
				throw Exception("expected '%s'", kind->usage);
			events.push_back({ f, kind->parse(args) });
		}
		catch (const std::exception &e)
		{
			throw Exception("Input script %s:%d: %s", file.c_str(), lineno, e.what());
		}
	}
	// Events of one frame keep their order in the file.
	std::stable_sort(events.begin(), events.end(),
	                 [](const ScriptedEvent &a, const ScriptedEvent &b) { return a.frame < b.frame; });
	return events;
}

// Splits at the first colon, so a file name may hold others: '30:out:a.png' is frame 30 and the
// file 'out:a.png'. Frames start at 1, like those beginFrame returns. The multimap allows several
// files for one frame.
std::multimap<long, std::string> parseFrameScreenshots(const std::vector<std::string> &values)
{
	std::multimap<long, std::string> shots;
	for (const std::string &v : values)
	{
		size_t colon = v.find(':');
		try
		{
			if (colon == std::string::npos || colon + 1 == v.size())
				throw Exception("expected FRAME:FILE");
			shots.emplace(parseInteger(v.substr(0, colon), "FRAME", 1), v.substr(colon + 1));
		}
		catch (const std::exception &e)
		{
			throw Exception("Invalid --screenshot-at '%s': %s", v.c_str(), e.what());
		}
	}
	return shots;
}

// '2,1' gives the answers 2 and 1, still 1-based. An item left empty between commas is refused by
// parseInteger, and a list without items gives no answers.
std::vector<int> parseAnswers(const std::string &list)
{
	std::vector<int> answers;
	std::stringstream ss(list);
	std::string item;
	while (std::getline(ss, item, ','))
	{
		try
		{
			answers.push_back((int) parseInteger(item, "message box answer", 1));
		}
		catch (const std::exception &e)
		{
			throw Exception("Invalid --messagebox list '%s': %s", list.c_str(), e.what());
		}
	}
	return answers;
}

} // anonymous namespace

// The zeros that pass the checks below are the 'not given' values of Settings, so 0 frames means
// no limit and a delta of 0 means measured times. Nearly everything of the previous run is
// replaced, while the watcher and what it already excludes carry over.
void configure(const Settings &s)
{
	if (s.frames < 0)
		throw Exception("--frames must not be negative");
	if (s.fixedDelta < 0 || !std::isfinite(s.fixedDelta))
		throw Exception("--fixed-dt must be a positive number of seconds");
	if (s.pixelScale < 0 || !std::isfinite(s.pixelScale))
		throw Exception("--pixel-scale must be a positive number");
	const devices::Profile *profile = nullptr;
	if (!s.device.empty())
	{
		profile = devices::find(s.device);
		if (profile == nullptr)
			throw Exception("Unknown device '%s'; the devices are: %s", s.device.c_str(), devices::listNames().c_str());
	}

	// Everything that can fail comes first, so a failure changes nothing.
	std::vector<ScriptedEvent> events;
	if (!s.inputFile.empty())
		events = loadScript(s.inputFile);
	std::vector<int> answers;
	if (s.hasAnswers)
		answers = parseAnswers(s.answers);
	std::multimap<long, std::string> shots = parseFrameScreenshots(s.frameScreenshots);
	if (!s.profileFile.empty())
		profiler::open(s.profileFile);
	FILE *record = nullptr;
	if (!s.recordFile.empty())
	{
		record = fopen(s.recordFile.c_str(), "w");
		if (record == nullptr)
			throw Exception("Could not open %s for recording: %s", s.recordFile.c_str(), strerror(errno));
		// A line at a time, so a crash loses nothing that was played.
		setvbuf(record, nullptr, _IOLBF, 0);
		fprintf(record, "# Input recorded by voze --record, one 'FRAME EVENT ARGS...' a line.\n"
		                "# Replay: voze GAME --input THISFILE --fixed-dt SECONDS\n");
	}

	// From here on the previous run's state is replaced, so an option that can be refused has to
	// be checked above this point. With the count at 0, the first beginFrame makes it frame 1.
	headless = s.headless;
	frameLimit = s.frames;
	fixedDelta = s.fixedDelta;
	virtualTime = 0.0;
	frame = 0;
	script = std::move(events);
	scriptPos = 0;
	resetScriptedState();
	detachVirtualSticks();
	closeRecording();
	recordFile = record;
	// An explicit --pixel-scale wins over the device: with a profile of scale 3, no option gives 3
	// and --pixel-scale 2 gives 2. With neither it stays 0, meaning not forced.
	pixelScale = s.pixelScale == 0.0 && profile != nullptr ? (double) profile->scale : s.pixelScale;
	device = profile;
	{
		std::lock_guard<std::mutex> lock(screenshotMutex);
		screenshotFile = s.screenshotFile;
	}
	frameShots = std::move(shots);
	hasFrameShots = !frameShots.empty();
	restartPending = false;
	// The output files are made known to a watcher that exists by now, so watchGame has to run
	// before configure for them to be left out.
	if (watcher)
	{
		// What the run writes itself must not restart it.
		for (const std::string *out : { &s.screenshotFile, &s.recordFile, &s.profileFile })
			if (!out->empty())
				watcher->exclude(*out);
		for (const auto &shot : frameShots)
			watcher->exclude(shot.second);
	}
	{
		std::lock_guard<std::mutex> lock(answersMutex);
		hasAnswerList = s.hasAnswers;
		answerList = std::move(answers);
		answerPos = 0;
	}

	// Without a focused window SDL drops controller input, and a headless or
	// scripted run may never have one.
	SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, s.headless || !s.inputFile.empty() ? "1" : "0");

	// The drivers are given both as SDL hints and as environment variables, and the variables
	// overwrite what the user's shell had set. ALSOFT_DRIVERS is the variable by which OpenAL Soft
	// chooses its backend, here the silent one.
	if (s.headless)
	{
		// Before any SDL subsystem or audio device starts for this run.
		SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
		SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
		setenv("SDL_VIDEODRIVER", "offscreen", 1);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		setenv("ALSOFT_DRIVERS", "null", 1);
	}
}

// The defaults of Settings mean 'not given', so this also closes a recording, detaches the virtual
// controllers and drops unused answers.
void reset()
{
	configure(Settings());
}

bool isHeadless()
{
	return headless;
}

std::string getScreenshotFile()
{
	std::lock_guard<std::mutex> lock(screenshotMutex);
	return screenshotFile;
}

// Goes by the number beginFrame set last, so it has to be called before the next frame begins.
// Several files can be due for one frame; they are erased once taken, and a second call in the
// same frame returns nothing.
std::vector<std::string> takeFrameScreenshots()
{
	std::vector<std::string> files;
	if (!hasFrameShots)
		return files;
	auto range = frameShots.equal_range(frame);
	for (auto it = range.first; it != range.second; ++it)
		files.push_back(it->second);
	frameShots.erase(range.first, range.second);
	hasFrameShots = !frameShots.empty();
	return files;
}

void endRun()
{
	profiler::endRun();
	for (const auto &shot : frameShots)
		fprintf(stderr, "--screenshot-at %ld:%s: the run ended at frame %ld; not written\n", shot.first,
		        shot.second.c_str(), frame.load());
	frameShots.clear();
	hasFrameShots = false;
}

double getPixelScale()
{
	return pixelScale;
}

const devices::Profile *getDevice()
{
	return device;
}

long getFrameLimit()
{
	return frameLimit;
}

bool hasFixedDelta()
{
	return fixedDelta > 0.0;
}

double getFixedDelta()
{
	return fixedDelta;
}

double getVirtualTime()
{
	return virtualTime;
}

void advanceVirtualTime()
{
	// std::atomic<double> has no fetch_add before C++20, so the addition is a compare-and-swap
	// loop. On failure compare_exchange_weak puts the current value into v and the sum is formed
	// anew, so no step is lost if two threads advance the clock at once.
	double v = virtualTime.load();
	while (!virtualTime.compare_exchange_weak(v, v + fixedDelta.load()))
		;
}

namespace
{

// Restarts the game once a burst of changes to its files has settled.
void pollWatcher()
{
	if (restartPending)
		return;
	std::vector<std::string> files = watcher->poll(WATCH_SETTLE);
	if (files.empty())
		return;
	std::string list;
	// Names at most 8 files, so a large change stays on one readable line: 10 files print 8 names
	// and 'and 2 more'.
	for (size_t i = 0; i < files.size() && i < 8; i++)
		list += (i > 0 ? ", " : "") + files[i];
	if (files.size() > 8)
		list += ", and " + std::to_string(files.size() - 8) + " more";
	fprintf(stdout, "[watch] changed: %s; restarting\n", list.c_str());
	fflush(stdout);
	restartPending = true;
	// To the game this is an ordinary quit. restartPending is what tells the boot script
	// afterwards to start the game again.
	SDL_Event e = newEvent(SDL_QUIT);
	push(e);
}

} // anonymous namespace

void watchGame(const std::string &path)
{
	// Returning early keeps the existing watcher along with the paths excluded from it.
	if (watcher && watcher->getPath() == path)
		return;
	// The old watcher is destroyed before the new one is made. If the constructor throws, watcher
	// stays null and isWatching returns false.
	watcher.reset();
	watcher.reset(new Watcher(path));
	// The runtime's own data (every game's saves, the services' state and
	// their sockets) may sit below the game's folder; it is never the game's
	// source.
	std::string data = host::getAppdataDirectory();
	if (!data.empty())
		watcher->exclude(data + "/voze");
	const char *services = getenv("VOZE_SERVICES_DIR");
	if (services != nullptr && services[0] != '\0')
		watcher->exclude(services);
}

void excludeFromWatch(const std::string &path)
{
	if (watcher)
		watcher->exclude(path);
}

bool isWatching()
{
	return watcher != nullptr;
}

bool restartRequested()
{
	return restartPending;
}

long beginFrame()
{
	if (watcher)
		pollWatcher();
	long f = ++frame;
	// Events for a frame already past fire as well, so a line for frame 0 runs in frame 1. The
	// loop can stop at the first later event because loadScript sorted them.
	while (scriptPos < script.size() && script[scriptPos].frame <= f)
		script[scriptPos++].inject();
	long limit = frameLimit;
	// With --frames 60 the quit is queued as frame 61 begins, after 60 whole frames. The equality
	// holds for a single frame, so a game that refuses to quit is not sent another one by this
	// limit.
	if (limit > 0 && f == limit + 1)
	{
		SDL_Event e = newEvent(SDL_QUIT);
		push(e);
	}
	return f;
}

long getFrame()
{
	return frame;
}

namespace
{

// Writes the current frame in front, the number loadScript reads back. recordFile must be open,
// which recordEvent tests before it gets here. An argument with a line break would split the
// record in two, so callers keep such text out.
void recordLine(const char *fmt, ...)
{
	fprintf(recordFile, "%ld ", frame.load());
	va_list args;
	va_start(args, fmt);
	vfprintf(recordFile, fmt, args);
	va_end(args);
	fputc('\n', recordFile);
}

const char *boolText(bool b)
{
	return b ? "true" : "false";
}

// SDL's mouse button as the script numbers it (1 left, 2 right, 3 middle).
int scriptButton(int b)
{
	if (b == SDL_BUTTON_RIGHT)
		return 2;
	if (b == SDL_BUTTON_MIDDLE)
		return 3;
	return b;
}

// Gives the device the next number. A device that is not open has no SDL_Joystick to describe and
// is passed over, as is one that already has a number. The mapping line comes after the
// joystickadded line because a replay can give a mapping only to an attached controller.
void recordStickAdded(int deviceIndex)
{
	SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
	SDL_Joystick *j = SDL_JoystickFromInstanceID(id);
	if (id < 0 || j == nullptr || recordedSticks.count(id))
		return;
	long n = nextRecordedStick++;
	recordedSticks[id] = n;
	bool gamepad = SDL_IsGameController(deviceIndex) == SDL_TRUE;
	const char *name = SDL_JoystickName(j);
	recordLine("joystickadded %ld %s %d %d %d %s", n, gamepad ? "gamepad" : "joystick", SDL_JoystickNumAxes(j),
	           SDL_JoystickNumButtons(j), SDL_JoystickNumHats(j), name && *name ? name : "Recorded Controller");
	if (!gamepad)
		return;
	// Its layout, for the virtual controller that stands in for it.
	char *m = SDL_GameControllerMappingForDeviceIndex(deviceIndex);
	if (m == nullptr)
		return;
	std::string mapping = m;
	SDL_free(m);
	// Drops the first field, the GUID, which the gamepadmapping event puts in front itself. If
	// there were no comma, find would give npos, npos + 1 is 0, and nothing would be erased.
	mapping.erase(0, mapping.find(',') + 1);
	// The platform field is cut out with the comma behind it, so the recording is not tied to the
	// system it was made on: 'a:b0,platform:Linux,b:b1' becomes 'a:b0,b:b1'.
	size_t p = mapping.find("platform:");
	if (p != std::string::npos)
	{
		size_t end = mapping.find(',', p);
		mapping.erase(p, end == std::string::npos ? std::string::npos : end + 1 - p);
	}
	recordLine("gamepadmapping %ld %s", n, mapping.c_str());
}

// -1 cannot be mistaken for a controller, as the numbers given out start at 1.
long recordedStick(SDL_JoystickID id)
{
	auto it = recordedSticks.find(id);
	return it != recordedSticks.end() ? it->second : -1;
}

} // anonymous namespace

void recordEvent(const SDL_Event &e)
{
	if (recordFile == nullptr)
		return;
	// The lines written here are read back by the parsers in kinds(), so a change to the names or
	// arguments of one side needs the same change on the other.
	switch (e.type)
	{
	case SDL_QUIT:
	case SDL_APP_TERMINATING:
		recordLine("quit");
		break;
	case SDL_APP_LOWMEMORY:
		recordLine("lowmemory");
		break;
	case SDL_KEYDOWN:
	case SDL_KEYUP:
	{
		const char *sc = host::sdl::getScancodeName(e.key.keysym.scancode);
		// One scancode name holds a blank, which the script cannot carry.
		if (strchr(sc, ' ') != nullptr)
			sc = "unknown";
		if (e.type == SDL_KEYDOWN)
			recordLine("keypressed %s %s %s", host::sdl::getKeyName(e.key.keysym.sym), sc, boolText(e.key.repeat != 0));
		else
			recordLine("keyreleased %s %s", host::sdl::getKeyName(e.key.keysym.sym), sc);
		break;
	}
	case SDL_TEXTINPUT:
	{
		// strnlen keeps the read inside SDL's buffer. Text with a line break is left out, since a
		// script line cannot hold one.
		std::string text(e.text.text, strnlen(e.text.text, sizeof(e.text.text)));
		if (text.find_first_of("\r\n") != std::string::npos || text.empty())
			break;
		// The loader skips blanks in front of the text and takes off an enclosing pair of quotes.
		// Text that starts or ends with a blank or a quote is therefore wrapped in one more pair,
		// which the loader removes.
		bool quote = strchr(" \t\"", text.front()) != nullptr || strchr(" \t\"", text.back()) != nullptr;
		recordLine(quote ? "textinput \"%s\"" : "textinput %s", text.c_str());
		break;
	}
	case SDL_MOUSEMOTION:
	{
		// Divides by the factor the scripted events multiply by: where it is 3, SDL's x 300 is
		// written as 100 and replays as 300.
		double f = sdlUnitsPerWindowUnit();
		recordLine("mousemoved %.9g %.9g %.9g %.9g %s", e.motion.x / f, e.motion.y / f, e.motion.xrel / f,
		           e.motion.yrel / f, boolText(e.motion.which == SDL_TOUCH_MOUSEID));
		break;
	}
	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
	{
		double f = sdlUnitsPerWindowUnit();
		recordLine("%s %.9g %.9g %d %s", e.type == SDL_MOUSEBUTTONDOWN ? "mousepressed" : "mousereleased",
		           e.button.x / f, e.button.y / f, scriptButton(e.button.button),
		           boolText(e.button.which == SDL_TOUCH_MOUSEID));
		break;
	}
	case SDL_MOUSEWHEEL:
		recordLine("wheelmoved %d %d", e.wheel.x, e.wheel.y);
		break;
	case SDL_FINGERDOWN:
	case SDL_FINGERUP:
	case SDL_FINGERMOTION:
	{
		const char *name = e.type == SDL_FINGERDOWN ? "touchpressed" : e.type == SDL_FINGERUP ? "touchreleased" : "touchmoved";
		// %.9g gives a float back exactly.
		recordLine("%s %lld %.9g %.9g %.9g %.9g %.9g", name, (long long) e.tfinger.fingerId, e.tfinger.x, e.tfinger.y,
		           e.tfinger.dx, e.tfinger.dy, e.tfinger.pressure);
		break;
	}
	case SDL_DROPFILE:
		// A path with a line break is left out, as it would spill into the next script line.
		if (e.drop.file != nullptr && strpbrk(e.drop.file, "\r\n") == nullptr)
			recordLine("filedropped %s", e.drop.file);
		break;
	case SDL_JOYDEVICEADDED:
		recordStickAdded(e.jdevice.which);
		break;
	case SDL_JOYDEVICEREMOVED:
		if (long n = recordedStick(e.jdevice.which); n >= 0)
		{
			recordLine("joystickremoved %ld", n);
			// The number is retired and not reused, because nextRecordedStick goes on counting; a
			// device that is plugged in again gets a new one.
			recordedSticks.erase(e.jdevice.which);
		}
		break;
	case SDL_JOYAXISMOTION:
		// 32768 is a power of two, so the division is exact, and 17 digits carry the result
		// through the text: 16384 is written as 0.5, and axisValue makes 16384 of it again. The +
		// 1 turns SDL's index into the script's numbering.
		if (long n = recordedStick(e.jaxis.which); n >= 0)
			recordLine("joystickaxis %ld %d %.17g", n, e.jaxis.axis + 1, e.jaxis.value / 32768.0);
		break;
	case SDL_JOYHATMOTION:
		if (long n = recordedStick(e.jhat.which); n >= 0)
		{
			const char *hat = host::sdl::getHatName(e.jhat.value);
			if (hat != nullptr)
				recordLine("joystickhat %ld %d %s", n, e.jhat.hat + 1, hat);
		}
		break;
	case SDL_JOYBUTTONDOWN:
	case SDL_JOYBUTTONUP:
		if (long n = recordedStick(e.jbutton.which); n >= 0)
			recordLine("%s %ld %d", e.type == SDL_JOYBUTTONDOWN ? "joystickpressed" : "joystickreleased", n, e.jbutton.button + 1);
		break;
	default:
		// Window and controller events follow from the window and from the
		// raw joystick input; replaying them too would double them.
		break;
	}
}

// Hands out the live array and not a snapshot: its entries change as beginFrame fires key events
// and are cleared when configure starts a new run.
const unsigned char *getScriptedKeyState()
{
	return scriptedKeys;
}

unsigned getScriptedMouseButtons()
{
	return scriptedButtons;
}

// x and y are left untouched when the result is false.
bool getScriptedMousePosition(int &x, int &y)
{
	if (!scriptedPositionSet)
		return false;
	x = scriptedX;
	y = scriptedY;
	return true;
}

void forgetScriptedMousePosition()
{
	scriptedPositionSet = false;
}

bool answersMessageBoxes()
{
	std::lock_guard<std::mutex> lock(answersMutex);
	// Either is enough: a list also serves a run with a visible window, and a headless run without
	// a list gets the fallback button.
	return hasAnswerList || headless;
}

int answerMessageBox(const MessageBox &box)
{
	int n = (int) box.buttons.size();
	// The escape button counts if its index is valid, otherwise the last button does: index 2 of 3
	// buttons.
	int fallback = box.escapeButton >= 0 && box.escapeButton < n ? box.escapeButton : n - 1;
	int choice = fallback;
	{
		std::lock_guard<std::mutex> lock(answersMutex);
		if (answerPos < answerList.size())
		{
			// parseAnswers lets through numbers from 1 up, so a is at least 0 and the upper bound
			// is the one left to test. An answer out of range is used up too: with the list '2,5'
			// and boxes of 3 buttons, the first box takes index 1, the second prints the message
			// and falls back, and a third finds the list empty.
			int a = answerList[answerPos++] - 1;
			if (a < n)
				choice = a;
			else
				fprintf(stdout, "[messagebox] answer %d is out of range, using %d\n", a + 1, fallback + 1);
		}
	}

	std::string buttons;
	for (int i = 0; i < n; i++)
	{
		if (i > 0)
			buttons += " | ";
		buttons += std::to_string(i + 1) + " " + box.buttons[i];
	}
	fprintf(stdout, "[messagebox] %s\n[messagebox] %s\n[messagebox] buttons: %s -> %d\n", box.title.c_str(),
	        box.message.c_str(), buttons.c_str(), choice + 1);
	fflush(stdout);
	return choice;
}

const std::vector<InputEventKind> &getInputEventKinds()
{
	return kinds();
}

} // automation
} // voze

namespace
{

using namespace voze;

// Collects the options in a fresh Settings, where an option that is nil keeps its default, and
// then applies them in one call. configure reports refusals as C++ exceptions, so it runs inside
// luax_catchexcept.
int w_configure(lua_State *L)
{
	luaL_checktype(L, 1, LUA_TTABLE);
	automation::Settings s;
	s.headless = luax_boolflag(L, 1, "headless", false);
	s.frames = luax_intfield(L, 1, 1, "frames", 0, 0, INT_MAX);
	lua_getfield(L, 1, "fixeddt");
	if (!lua_isnil(L, -1))
		s.fixedDelta = luaL_checknumber(L, -1);
	lua_getfield(L, 1, "input");
	if (!lua_isnil(L, -1))
		s.inputFile = luax_checkstring(L, -1);
	lua_getfield(L, 1, "messagebox");
	if (!lua_isnil(L, -1))
	{
		s.hasAnswers = true;
		s.answers = luax_checkstring(L, -1);
	}
	lua_getfield(L, 1, "screenshot");
	if (!lua_isnil(L, -1))
		s.screenshotFile = luax_checkstring(L, -1);
	lua_getfield(L, 1, "profile");
	if (!lua_isnil(L, -1))
		s.profileFile = luax_checkstring(L, -1);
	lua_pop(L, 1);
	lua_getfield(L, 1, "screenshots");
	if (!lua_isnil(L, -1))
	{
		luaL_checktype(L, -1, LUA_TTABLE);
		for (size_t i = 1, n = luax_objlen(L, -1); i <= n; i++)
		{
			lua_rawgeti(L, -1, (int) i);
			s.frameScreenshots.push_back(luax_checkstring(L, -1));
			lua_pop(L, 1);
		}
	}
	lua_pop(L, 1);
	lua_getfield(L, 1, "pixelscale");
	if (!lua_isnil(L, -1))
		s.pixelScale = luaL_checknumber(L, -1);
	lua_getfield(L, 1, "record");
	if (!lua_isnil(L, -1))
		s.recordFile = luax_checkstring(L, -1);
	lua_getfield(L, 1, "device");
	if (!lua_isnil(L, -1))
		s.device = luax_checkstring(L, -1);
	// Seven values are still on the stack: fixeddt, input, messagebox and screenshot, then
	// pixelscale, record and device. profile and screenshots were popped on their own. Another
	// option read this way changes the count.
	lua_pop(L, 7);
	return luax_catchexcept(L, [&]() { automation::configure(s); });
}

int w_isHeadless(lua_State *L)
{
	lua_pushboolean(L, automation::isHeadless());
	return 1;
}

int w_getFrame(lua_State *L)
{
	lua_pushnumber(L, (lua_Number) automation::getFrame());
	return 1;
}

int w_getFrameLimit(lua_State *L)
{
	lua_pushnumber(L, (lua_Number) automation::getFrameLimit());
	return 1;
}

int w_getFixedDelta(lua_State *L)
{
	lua_pushnumber(L, automation::getFixedDelta());
	return 1;
}

int w_answersMessageBoxes(lua_State *L)
{
	lua_pushboolean(L, automation::answersMessageBoxes());
	return 1;
}

// answerMessageBox(title, message, buttons[, enterbutton, escapebutton]):
// the 1-based index of the chosen button.
int w_answerMessageBox(lua_State *L)
{
	automation::MessageBox box;
	box.title = luax_checkstring(L, 1);
	box.message = luax_checkstring(L, 2);
	luaL_checktype(L, 3, LUA_TTABLE);
	size_t n = luax_objlen(L, 3);
	for (size_t i = 1; i <= n; i++)
	{
		lua_rawgeti(L, 3, (int) i);
		box.buttons.push_back(luax_checkstring(L, -1));
		lua_pop(L, 1);
	}
	// automation::answerMessageBox falls back to index n - 1, which would be -1 for a box without
	// buttons.
	if (box.buttons.empty())
		return luaL_error(L, "Must have at least one messagebox button.");
	box.enterButton = luax_optindex(L, 4, 1);
	box.escapeButton = luax_optindex(L, 5, (int) std::min(n, (size_t) INT_MAX));
	lua_pushinteger(L, automation::answerMessageBox(box) + 1);
	return 1;
}

int w_watch(lua_State *L)
{
	std::string path = luax_checkstring(L, 1);
	return luax_catchexcept(L, [&]() { automation::watchGame(path); });
}

int w_excludeFromWatch(lua_State *L)
{
	automation::excludeFromWatch(luax_checkstring(L, 1));
	return 0;
}

int w_isWatching(lua_State *L)
{
	lua_pushboolean(L, automation::isWatching());
	return 1;
}

int w_restartRequested(lua_State *L)
{
	lua_pushboolean(L, automation::restartRequested());
	return 1;
}

// The main loop's frame marks for --profile (see boot.lua).
int w_profileFrameBegin(lua_State *L)
{
	profiler::beginFrame(luax_checkint(L, 1, 0, INT_MAX));
	return 0;
}

int w_profileFrameEnd(lua_State *L)
{
	profiler::endFrame(luaL_checknumber(L, 1), luaL_checknumber(L, 2));
	return 0;
}

int w_profileGraphics(lua_State *L)
{
	profiler::graphicsStats(luaL_checknumber(L, 1), luaL_checknumber(L, 2), luaL_checknumber(L, 3));
	return 0;
}

int w_profileStep(lua_State *L)
{
	profiler::timerStep(luaL_checknumber(L, 1));
	return 0;
}

int w_profileEnter(lua_State *L)
{
	size_t length = 0;
	const char *name = luaL_checklstring(L, 1, &length);
	// The number returned stands for the span just entered; profileLeave takes such a number to
	// close it.
	lua_pushnumber(L, (lua_Number) profiler::enterSpan(name, length));
	return 1;
}

int w_profileLeave(lua_State *L)
{
	profiler::leaveSpan((size_t) luax_checkint(L, 1, 0, INT_MAX));
	return 0;
}

int w_isProfiling(lua_State *L)
{
	lua_pushboolean(L, profiler::isEnabled());
	return 1;
}

int w_endRun(lua_State *)
{
	automation::endRun();
	return 0;
}

int w_getInputEventKinds(lua_State *L)
{
	const auto &kinds = automation::getInputEventKinds();
	lua_createtable(L, (int) kinds.size(), 0);
	for (size_t i = 0; i < kinds.size(); i++)
	{
		lua_pushstring(L, kinds[i].usage);
		lua_rawseti(L, -2, (int) i + 1);
	}
	return 1;
}

// getDevices(): the device profiles, each a table with name, title, model,
// width and height (points, portrait), scale and processors.
int w_getDevices(lua_State *L)
{
	const auto &profiles = devices::getProfiles();
	lua_createtable(L, (int) profiles.size(), 0);
	for (size_t i = 0; i < profiles.size(); i++)
	{
		const devices::Profile &p = profiles[i];
		lua_createtable(L, 0, 7);
		// Two loops, because a braced list needs a single element type: the first holds pairs of
		// strings, the second pairs of a string and an int. The 7 above counts the fields of both
		// and is a size hint to Lua.
		for (auto field : { std::make_pair("name", p.name), std::make_pair("title", p.title), std::make_pair("model", p.model) })
		{
			lua_pushstring(L, field.second);
			lua_setfield(L, -2, field.first);
		}
		for (auto field : { std::make_pair("width", p.width), std::make_pair("height", p.height),
		                    std::make_pair("scale", p.scale), std::make_pair("processors", p.processors) })
		{
			lua_pushinteger(L, field.second);
			lua_setfield(L, -2, field.first);
		}
		lua_rawseti(L, -2, (int) i + 1);
	}
	return 1;
}

// The names scripts see in the module's table. The null pair marks the end of the list and has to
// stay last.
const luaL_Reg functions[] = {
	{ "configure", w_configure },
	{ "getDevices", w_getDevices },
	{ "isHeadless", w_isHeadless },
	{ "getFrame", w_getFrame },
	{ "getFrameLimit", w_getFrameLimit },
	{ "getFixedDelta", w_getFixedDelta },
	{ "answersMessageBoxes", w_answersMessageBoxes },
	{ "answerMessageBox", w_answerMessageBox },
	{ "getInputEventKinds", w_getInputEventKinds },
	{ "endRun", w_endRun },
	{ "isProfiling", w_isProfiling },
	{ "profileFrameBegin", w_profileFrameBegin },
	{ "profileFrameEnd", w_profileFrameEnd },
	{ "profileGraphics", w_profileGraphics },
	{ "profileStep", w_profileStep },
	{ "profileEnter", w_profileEnter },
	{ "profileLeave", w_profileLeave },
	{ "watch", w_watch },
	{ "excludeFromWatch", w_excludeFromWatch },
	{ "isWatching", w_isWatching },
	{ "restartRequested", w_restartRequested },
	{ nullptr, nullptr },
};

} // anonymous namespace

// Leaves the filled table on the stack as the module's value and sets no global itself.
extern "C" int luaopen_voze_automation(lua_State *L)
{
	lua_newtable(L);
	luax_setfuncs(L, functions);
	return 1;
}
