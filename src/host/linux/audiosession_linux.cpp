/*
 * Records the requested audio category and forwards posted session events to the audio module as
 * pause and resume calls. One lock guards the listening flag and the last request, and it is held
 * for the whole of each event. Events are dropped until the handler is initialised and again after
 * it is destroyed, while category requests are recorded either way.
 */
#include "host/audiosession.h"
#include "common/Module.h"

#include <cstdio>
#include <mutex>

namespace voze
{
namespace host
{

namespace
{

// The listener's lock: handlers never overlap, and registration changes
// wait for a running handler.
std::mutex &listenerLock()
{
	static std::mutex m;
	return m;
}

bool listening = false;
std::string lastRequest;

AudioSessionClient *audioModule()
{
	Module *m = Module::getInstance<Module>(Module::M_AUDIO);
	// The cast gives null when the registered module does not implement the client interface,
	// which callers treat like having no module.
	return m != nullptr ? dynamic_cast<AudioSessionClient *>(m) : nullptr;
}

void becameActive()
{
	std::lock_guard<std::mutex> lock(listenerLock());
	if (!listening)
		return;
	AudioSessionClient *audio = audioModule();
	if (audio == nullptr)
	{
		printf("ERROR:could not get voze audio module\n");
		return;
	}
	// Runs with the non-recursive lock held, so resumeContext must not call back into functions
	// here that take it.
	audio->resumeContext();
}

} // anonymous namespace

bool setAudioSessionCategory(const std::string &category)
{
	std::string chosen = "AVAudioSessionCategoryAmbient";
	std::string options = "AVAudioSessionCategoryOptionMixWithOthers";
	if (category == "AVAudioSessionCategorySoloAmbient" || category == "AVAudioSessionCategoryPlayback")
	{
		chosen = category;
		options = "none";
	}
	std::lock_guard<std::mutex> lock(listenerLock());
	// Asking for "AVAudioSessionCategoryPlayback" stores "AVAudioSessionCategoryPlayback
	// AVAudioSessionModeDefault none".
	lastRequest = chosen + " AVAudioSessionModeDefault " + options;
	return true;
}

void initAudioSessionInterruptionHandler()
{
	std::lock_guard<std::mutex> lock(listenerLock());
	listening = true;
}

void destroyAudioSessionInterruptionHandler()
{
	std::lock_guard<std::mutex> lock(listenerLock());
	listening = false;
}

std::string getAudioSessionRequest()
{
	std::lock_guard<std::mutex> lock(listenerLock());
	return lastRequest;
}

void postAudioSessionInterruption(int type)
{
	std::lock_guard<std::mutex> lock(listenerLock());
	if (!listening)
		return;
	// Looked up at each event, so a module opened after the handler started is still found.
	AudioSessionClient *audio = audioModule();
	if (audio == nullptr)
	{
		printf("VozeAudioInterruptionListener could not get voze audio module\n");
		return;
	}
	if (type == 1)
		audio->pauseContext();
	else
		audio->resumeContext();
}

void postApplicationBecameActive()
{
	becameActive();
}

void postApplicationWillEnterForeground()
{
	becameActive();
}

} // host
} // voze

VOZE_EXPORT void voze_audiosession_interruption(int type)
{
	voze::host::postAudioSessionInterruption(type);
}

VOZE_EXPORT void voze_audiosession_became_active(void)
{
	voze::host::postApplicationBecameActive();
}

VOZE_EXPORT void voze_audiosession_enter_foreground(void)
{
	voze::host::postApplicationWillEnterForeground();
}

VOZE_EXPORT const char *voze_audiosession_request(void)
{
	// Valid until the next request; callers copy it.
	static thread_local std::string text;
	// The copy is per thread, so a call on another thread cannot overwrite the returned text.
	text = voze::host::getAudioSessionRequest();
	return text.c_str();
}
