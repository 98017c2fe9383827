#pragma once

// Headless automation as the engine modules see it: whether a person is in
// front of the game, the fixed time step, scripted input, message-box answers
// and the screenshot a run leaves. Like the host interface, each platform
// provides it; the desktop implementation (host/linux/automation.cpp) takes
// its settings from the command-line options the boot script passes to
// voze.automation.configure:
//
//   --headless          offscreen video, silent audio, message boxes answered
//   --frames N          quit after N frames of the main loop
//   --fixed-dt SECONDS  every timer step advances by exactly this delta
//   --input FILE        scripted input, one "FRAME EVENT ARGS..." a line
//   --messagebox LIST   answers for message boxes, comma-separated 1-based
//   --screenshot FILE   the last presented frame is written there as PNG
//   --screenshot-at FRAME:FILE  (repeatable) that frame is written there
//   --pixel-scale S     the drawable is S times the window size (high density)
//   --record FILE       every input event the game gets is written there, in
//                       the --input format, with its frame
//   --device NAME       the screen, pixel scale and facts of an iPhone or iPad
//   --watch             the game restarts when its files change
//   --profile FILE      a trace of the frames (host/profiler.h)

#include "common/runtime.h"
#include "host/devices.h"

#include <string>
#include <vector>

union SDL_Event;

namespace voze
{
namespace automation
{

bool isHeadless();
// Where the last presented frame goes when the run ends ("" for nowhere).
std::string getScreenshotFile();
// The files the frame now being presented goes to (--screenshot-at), which
// are then forgotten; empty for every other frame, and at once when no such
// option was given.
std::vector<std::string> takeFrameScreenshots();
// Called as a run ends: reports the --screenshot-at frames the run did not
// reach.
void endRun();

// Reloading on change (--watch). watchGame starts watching the game's folder
// (or archive) for the whole process; called again for the same path it keeps
// the watch, so changes made while a run ends and the next starts still
// count. Once a burst of changes has settled, the event pump prints them and
// queues a quit, and restartRequested() is true until the next run is
// configured: the boot script then starts the game again. Throws Exception
// when the path cannot be watched.
void watchGame(const std::string &path);
// Changes below this path do not count (the save directory).
void excludeFromWatch(const std::string &path);
bool isWatching();
bool restartRequested();

// The forced ratio of drawable pixels to window units (0 when not forced).
double getPixelScale();
// The device profile of this run (null on the desktop).
const devices::Profile *getDevice();
long getFrameLimit();
bool hasFixedDelta();
double getFixedDelta();

// The virtual clock of fixed-delta runs: starts at 0 and advances by the
// fixed delta on every timer step.
double getVirtualTime();
void advanceVirtualTime();

// Called by the event pump at the start of every frame, before platform
// events are taken: counts the frame, injects the input script's events for
// it as SDL events, and queues the quit once the frame limit has passed.
// Returns the number of the frame that begins (the first is 1).
long beginFrame();
long getFrame();

// Writes an SDL event that reached the game to the --record file, as a line
// of the input script for the current frame (nothing without --record).
// Drops are written before translation, which frees their path; the rest
// after.
void recordEvent(const SDL_Event &e);

// SDL's keyboard and mouse state follows real devices only; what scripted
// events pressed and moved is kept here, and the input modules consult both.
// Key state: one entry per SDL scancode (SDL_NUM_SCANCODES), nonzero while a
// scripted key is held.
const unsigned char *getScriptedKeyState();
// SDL's button mask of the scripted mouse buttons held (buttons 1 to 32).
unsigned getScriptedMouseButtons();
// The last scripted pointer position in window units; false when no script
// moved the pointer since the last warp.
bool getScriptedMousePosition(int &x, int &y);
void forgetScriptedMousePosition();

struct MessageBox
{
	std::string title;
	std::string message;
	std::vector<std::string> buttons;
	int enterButton = -1;  // 0-based, -1 for none
	int escapeButton = -1; // 0-based, -1 for none
};

// True when message boxes must be answered from the answer list instead of
// being shown (given --messagebox, or headless).
bool answersMessageBoxes();
// Prints the box to standard output and returns the 0-based index of the
// chosen button: the next answer of the list, else the escape button, else
// the last button.
int answerMessageBox(const MessageBox &box);

} // automation
} // voze

// The Lua side: configure(table), isHeadless(), getFrame() ...
extern "C" int luaopen_voze_automation(lua_State *L);
