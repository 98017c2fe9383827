#pragma once

namespace voze
{
namespace signals
{

// Part of the platform interface (the desktop one in host/linux/signals.cpp).
// Takes over SIGINT and SIGTERM: the first one asks the game to quit through
// its ordinary quit event (so voze.quit runs and saves can finish); a second
// one, or the first when nothing pumps events, ends the process the way the
// signal does by default. Also ignores SIGXFSZ, so that a write beyond the
// file-size limit fails as a write instead of ending the process.
void install();

// True once for each signal that asked for a quit not yet handed to the game.
bool takeQuitRequest();

// The event module tells whether it exists: only then can a quit be handed on.
void setQuitListener(bool present);

} // signals
} // voze
