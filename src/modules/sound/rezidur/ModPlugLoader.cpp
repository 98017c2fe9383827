// libmodplug is loaded when the first tracker module is decoded, not when the
// program starts: its static constructors alone compute mixing tables worth
// a few per cent of a game's start-up, and most games play no tracker music.
// These definitions stand for the functions the decoder calls; each looks
// its counterpart up in the library on first use. Without the library a
// module simply fails to load, as an unreadable file does.
#include "common/LazyLibrary.h"

#include <libmodplug/modplug.h>

#include <cstring>

namespace
{

VOZE_LAZY_LIBRARY(modplug, "libmodplug.so.1", "Tracker modules")

#define VOZE_MODPLUG_REAL(name) VOZE_LAZY_REAL(modplug(), name)

} // anonymous namespace

extern "C" {

ModPlugFile *ModPlug_Load(const void *data, int size)
{
	VOZE_MODPLUG_REAL(ModPlug_Load);
	return real != nullptr ? real(data, size) : nullptr;
}

void ModPlug_Unload(ModPlugFile *file)
{
	VOZE_MODPLUG_REAL(ModPlug_Unload);
	if (real != nullptr)
		real(file);
}

int ModPlug_Read(ModPlugFile *file, void *buffer, int size)
{
	VOZE_MODPLUG_REAL(ModPlug_Read);
	return real != nullptr ? real(file, buffer, size) : 0;
}

int ModPlug_GetLength(ModPlugFile *file)
{
	VOZE_MODPLUG_REAL(ModPlug_GetLength);
	return real != nullptr ? real(file) : 0;
}

void ModPlug_Seek(ModPlugFile *file, int millisecond)
{
	VOZE_MODPLUG_REAL(ModPlug_Seek);
	if (real != nullptr)
		real(file, millisecond);
}

void ModPlug_GetSettings(ModPlug_Settings *settings)
{
	VOZE_MODPLUG_REAL(ModPlug_GetSettings);
	if (real != nullptr)
		real(settings);
	else
		memset(settings, 0, sizeof(*settings));
}

void ModPlug_SetSettings(const ModPlug_Settings *settings)
{
	VOZE_MODPLUG_REAL(ModPlug_SetSettings);
	if (real != nullptr)
		real(settings);
}

void ModPlug_SetMasterVolume(ModPlugFile *file, unsigned int volume)
{
	VOZE_MODPLUG_REAL(ModPlug_SetMasterVolume);
	if (real != nullptr)
		real(file, volume);
}

} // extern "C"
