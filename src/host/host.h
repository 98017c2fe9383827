#pragma once

// The few things the portable engine asks of the platform it runs on. One
// interface; each platform has its own implementation file (host_linux.cpp
// here). Every function runs on the calling thread and keeps no state.

#include <string>

namespace voze
{
namespace host
{

// The directory where the application keeps its own data ("" when unknown).
std::string getAppdataDirectory();

// The user's home directory.
std::string getHomeDirectory();

// The absolute path of the running executable ("" when unknown).
std::string getExecutablePath();

// Whether the text has a URL scheme ("name:" and more), which openURL needs.
bool isOpenableURL(const std::string &url);

// Hands the URL to the system's opener (browser, mail ...). True when it was
// handed over; text without a URL scheme ("name:") is refused.
bool openURL(const std::string &url);

// A short vibration, when the device can vibrate; nothing otherwise.
void vibrate();

// The game bundled with the runtime: the path of a .voze archive (`fused` is
// then true) or of a game folder; "" when there is none and the command line
// names the game.
std::string findBundledGame(bool &fused);

// Whether a run that ends starts the game again. A device keeps the game
// alive for ever; a desktop process ends with the game's quit value and
// restarts only when the game asks to.
bool keepsGameAlive();

} // host
} // voze
