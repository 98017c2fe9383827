#include "modules/sound/rezidur/ModPlugDecoder.h"
#include "common/Exception.h"

#include <libmodplug/modplug.h>

#include <mutex>

namespace voze
{
namespace sound
{
namespace rezidur
{

namespace
{

// libmodplug keeps its settings in globals that ModPlug_Load reads, so loads
// from the main thread and reloads from the audio thread take turns.
std::mutex &modplugMutex()
{
	static std::mutex m;
	return m;
}

const int FRAME_BYTES = 4; // 16-bit stereo

} // anonymous namespace

ModPlugDecoder::ModPlugDecoder(Data *data, const std::string &ext, int bufferSize)
	: Decoder(data, ext, bufferSize)
{
	if (!load())
		throw Exception("Could not load file with ModPlug.");
	fitBufferToFrames(2, 16);
}

ModPlugDecoder::~ModPlugDecoder()
{
	if (plug != nullptr)
		ModPlug_Unload(plug);
}

bool ModPlugDecoder::load()
{
	std::lock_guard<std::mutex> lock(modplugMutex());

	if (plug != nullptr)
	{
		ModPlug_Unload(plug);
		plug = nullptr;
	}

	ModPlug_Settings settings;
	ModPlug_GetSettings(&settings);
	settings.mFlags = MODPLUG_ENABLE_OVERSAMPLING | MODPLUG_ENABLE_NOISE_REDUCTION;
	settings.mChannels = 2;
	settings.mBits = 16;
	settings.mFrequency = sampleRate;
	settings.mResamplingMode = MODPLUG_RESAMPLE_LINEAR;
	settings.mStereoSeparation = 128;
	settings.mMaxMixChannels = 32;
	settings.mReverbDepth = 0;
	settings.mReverbDelay = 0;
	settings.mBassAmount = 0;
	settings.mBassRange = 0;
	settings.mSurroundDepth = 0;
	settings.mSurroundDelay = 0;
	// One pass through the song: a module whose order list jumps backwards
	// would otherwise never end, and a static source or SoundData of it would
	// eat all memory. Repeating is the Source's job.
	settings.mLoopCount = 0;
	ModPlug_SetSettings(&settings);

	if (dataSize() > (size_t) INT32_MAX)
		return false;
	plug = ModPlug_Load(dataBytes(), (int) dataSize());
	if (plug == nullptr)
		return false;
	ModPlug_SetMasterVolume(plug, 128);

	// libmodplug's own end detection misses some backward jumps; its length
	// scan does not, so one pass is also bounded by that length.
	int ms = ModPlug_GetLength(plug);
	passBytes = ms > 0 ? (uint64_t) ms * (uint64_t) sampleRate / 1000 * FRAME_BYTES : 0;
	remaining = passBytes;
	return true;
}

bool ModPlugDecoder::accepts(const std::string &ext)
{
	static const char *const exts[] = {
		"699", "abc", "amf", "ams", "dbm", "dmf", "dsm", "far", "it", "j2b", "mdl", "med",
		"mid", "mod", "mt2", "mtm", "okt", "pat", "psm", "s3m", "stm", "ult", "umx", "xm",
	};
	for (const char *e : exts)
		if (ext == e)
			return true;
	return false;
}

sound::Decoder *ModPlugDecoder::clone()
{
	return new ModPlugDecoder(data, extension, bufferSize);
}

int ModPlugDecoder::decode()
{
	if (plug == nullptr)
	{
		finished = true;
		return 0;
	}
	int want = bufferSize;
	if (passBytes > 0 && (uint64_t) want > remaining)
		want = (int) remaining;
	int got = want > 0 ? ModPlug_Read(plug, buffer, want) : 0;
	if (got <= 0)
	{
		finished = true;
		return 0;
	}
	got -= got % FRAME_BYTES;
	if (passBytes > 0)
		remaining -= (uint64_t) got;
	return got;
}

bool ModPlugDecoder::seek(float s)
{
	if (plug == nullptr)
		return false;
	if (!(s >= 0.0f))
		s = 0.0f;
	double ms = (double) s * 1000.0;
	if (ms > (double) INT32_MAX)
		ms = (double) INT32_MAX;
	ModPlug_Seek(plug, (int) ms);
	if (passBytes > 0)
	{
		uint64_t done = (uint64_t) ((double) s * sampleRate) * FRAME_BYTES;
		remaining = done < passBytes ? passBytes - done : 0;
	}
	finished = false;
	return true;
}

bool ModPlugDecoder::rewind()
{
	if (!load())
		return false;
	finished = false;
	return true;
}

double ModPlugDecoder::getDuration()
{
	if (duration == -2.0 && plug != nullptr)
	{
		int ms = ModPlug_GetLength(plug);
		duration = ms < 0 ? -1.0 : ms / 1000.0;
	}
	return duration == -2.0 ? -1.0 : duration;
}

} // rezidur
} // sound
} // voze
