#pragma once

// The application's audio session: the category that decides how the game's
// sound mixes with other audio, and the interruptions (a call, an alarm)
// during which the audio module must put its OpenAL context aside.
//
// On the desktop there is no system session: the category is recorded, and
// interruptions, activation and entering the foreground are events posted
// through the functions at the end (by a test, the scripted input, or a
// developer).

#include "common/config.h"

#include <string>

namespace voze
{
namespace host
{

// What the session needs from the audio module.
class AudioSessionClient
{
public:
	virtual ~AudioSessionClient() {}
	virtual void pauseContext() = 0;
	virtual void resumeContext() = 0;
};

// "AVAudioSessionCategorySoloAmbient" and "AVAudioSessionCategoryPlayback"
// select those categories without mixing; any other text selects Ambient,
// mixing with other audio. Returns whether the platform accepted it.
bool setAudioSessionCategory(const std::string &category);

// Starts and stops delivering interruption and activation events to the
// audio module registered at the time of each event.
void initAudioSessionInterruptionHandler();
void destroyAudioSessionInterruptionHandler();

// The session the last setAudioSessionCategory asked for, as
// "<category> <mode> <options>" ("" before the first request).
std::string getAudioSessionRequest();

// Events. An interruption of type 1 begins; any other type ends it.
void postAudioSessionInterruption(int type);
void postApplicationBecameActive();
void postApplicationWillEnterForeground();

} // host
} // voze

// The same events for scripts and tools, through LuaJIT's FFI.
VOZE_EXPORT void voze_audiosession_interruption(int type);
VOZE_EXPORT void voze_audiosession_became_active(void);
VOZE_EXPORT void voze_audiosession_enter_foreground(void);
VOZE_EXPORT const char *voze_audiosession_request(void);
