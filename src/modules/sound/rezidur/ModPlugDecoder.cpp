#include "modules/sound/rezidur/ModPlugDecoder.h"
#include "common/Exception.h"

#include <libmodplug/modplug.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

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

uint16_t le16(const unsigned char *p)
{
	return (uint16_t) (p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char *p)
{
	return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

bool startsWith(const unsigned char *p, size_t n, const char *sig, size_t at = 0)
{
	size_t len = strlen(sig);
	return n >= at + len && memcmp(p + at, sig, len) == 0;
}

// libmodplug tries its loaders in a fixed order (unpackers, XM, S3M, IT,
// WAV, ABC, MIDI, PAT, STM ... MT2, MOD last) and the first that takes the
// data wins. The XM, S3M and IT tests below are exactly the header checks
// with which those loaders refuse data (anything past them is loaded as that
// format); MOD comes last, so a MOD is passed on only when no signature of
// any loader tried before it is present.

bool isXM(const unsigned char *p, size_t n)
{
	if (n < 0x200 || !startsWith(p, n, "Extended Module:"))
		return false;
	uint32_t headerSize = le32(p + 60);
	uint16_t orders = le16(p + 64), channels = le16(p + 68);
	return headerSize != 0 && headerSize <= n - 60 && orders >= 1 && orders <= 256 && channels >= 1 && channels <= 64;
}

// The XM loader keeps its read position in 32 bits and adds the instrument,
// sample-header and sample sizes a file claims to it unchecked. Sizes near
// 4 GiB wrap the position back into the file, which is then read again as
// more instruments, each allocating and clearing up to 16 MB per sample: a
// file of a few hundred bytes takes minutes and gigabytes. The walk below
// follows the loader's positions (zeros past the end, as in the padded copy
// the loader gets) and finds such a wrap before the loader does.
class XMWalk
{
public:
	XMWalk(const unsigned char *p, size_t n) : p(p), n((uint64_t) n) {}

	bool positionsWrap()
	{
		uint64_t pos = (uint64_t) le32at(60) + 60;
		if (pos + 8 >= n)
			return false;
		int patterns = std::min<int>(le16at(70), 256);
		int instruments = std::min<int>(le16at(72), MAX_INSTRUMENTS - 1);
		for (int i = 0; i < patterns; i++)
		{
			uint32_t size = le32at(pos);
			while (pos + size >= n || (size & 0xFFFFFF00u) != 0)
			{
				if (pos + 4 >= n)
					break;
				size = le32at(++pos);
			}
			if (pos + 9 > n)
				return false;
			uint16_t packed = le16at(pos + 7);
			if (pos + size + 4 >= WRAP)
				return true;
			if (pos + size + 4 > n)
				return false;
			pos += size;
			if (pos + packed + 4 > n)
				return false;
			pos += packed;
		}
		while (pos + 4 < n && le32at(pos) >= 0x300)
			pos++;

		int slots = 0; // sample slots the loader has numbered so far
		for (int i = 1; i <= instruments; i++)
		{
			if (pos + INSTRUMENT_HEADER >= n)
				return false;
			uint32_t size = le32at(pos);
			if (pos + size >= WRAP)
				return true;
			if (pos + size > n)
				return false;
			int samples = at(pos + 27);
			if (samples == 0)
			{
				pos += size != 0 ? size : INSTRUMENT_HEADER;
				continue;
			}
			if (pos + SAMPLE_HEADER_BLOCK > n)
				return false;
			uint32_t sampleHeader = le32at(pos + INSTRUMENT_HEADER);
			pos += size;
			if (samples > 32)
				return false;
			// Past the last slot the loader reuses free ones, or none; which
			// depends on what it loaded, so the size it skips for a packed
			// sample is then unknown.
			bool numbered = slots + samples < MAX_SAMPLES;
			slots = std::min(slots + samples, MAX_SAMPLES - 1);
			uint32_t skip[32];
			for (int s = 0; s < samples; s++)
			{
				if (pos + sampleHeader >= WRAP)
					return true;
				if (pos + SAMPLE_HEADER > n || pos + sampleHeader > n)
					return false;
				uint32_t length = le32at(pos);
				int type = at(pos + 14), packing = at(pos + 17);
				pos += sampleHeader;
				skip[s] = length;
				if (packing == 0xAD && (type & 0x30) == 0)
				{
					if (!numbered)
						return true;
					skip[s] = (length + 1) / 2 + 16;
				}
			}
			for (int s = 0; s < samples; s++)
			{
				if (pos + skip[s] >= WRAP)
					return true;
				pos += skip[s];
				if (pos >= n)
					break;
			}
		}
		return false;
	}

private:
	static const int MAX_INSTRUMENTS = 240, MAX_SAMPLES = 240;
	static const uint64_t INSTRUMENT_HEADER = 29, SAMPLE_HEADER_BLOCK = 234, SAMPLE_HEADER = 40;
	static const uint64_t WRAP = 1ull << 32;

	int at(uint64_t i) const { return i < n ? p[i] : 0; }
	uint16_t le16at(uint64_t i) const { return (uint16_t) (at(i) | (at(i + 1) << 8)); }
	uint32_t le32at(uint64_t i) const { return (uint32_t) le16at(i) | ((uint32_t) le16at(i + 2) << 16); }

	const unsigned char *p;
	uint64_t n;
};

bool isS3M(const unsigned char *p, size_t n)
{
	// Header 96 bytes, one sample header 80, and 64 more.
	if (n <= 96 + 80 + 64 || !startsWith(p, n, "SCRM", 44))
		return false;
	unsigned pointers = (unsigned) le16(p + 34) + (unsigned) le16(p + 36);
	if (pointers > 256)
		return false;
	// The loader copies the order list (1 to 256 entries), a padding byte,
	// the instrument and pattern pointers and, when flagged, 32 channel
	// pannings without checking the file's length: all must be there.
	size_t orders = std::min<size_t>(std::max<size_t>(le16(p + 32), 1), 256);
	size_t pannings = pointers > 0 && p[53] == 252 ? 32 : 0;
	return 96 + orders + 1 + 2 * (size_t) pointers + pannings <= n;
}

bool isIT(const unsigned char *p, size_t n)
{
	const size_t header = 192;
	if (n < header || !startsWith(p, n, "IMPM"))
		return false;
	unsigned orders = le16(p + 32), instruments = le16(p + 34), samples = le16(p + 36), patterns = le16(p + 38);
	if (instruments >= 240 || samples == 0 || samples >= 240 || orders == 0)
		return false;
	size_t samplePointers = header + orders + instruments * 4;
	if (samplePointers + samples * 4 + patterns * 4 > n)
		return false;
	// Samples packed with IT 2.14 compression are unpacked without regard to
	// the file's end: the unpacker reads as many bytes as the sample's length
	// asks, far past a short file. Such modules are refused.
	const size_t sampleHeader = 80;
	for (unsigned i = 0; i < samples; i++)
	{
		size_t at = le32(p + samplePointers + i * 4);
		if (at == 0 || at > n - sampleHeader || !startsWith(p + at, sampleHeader, "IMPS"))
			continue;
		const unsigned char *h = p + at;
		size_t data = le32(h + 0x48);
		// 8-bit samples marked ADPCM (conversion 0xFF) are not the packed kind.
		bool packed = (h[0x12] & 8) != 0 && ((h[0x12] & 2) != 0 || h[0x2E] != 0xFF);
		if (packed && data != 0 && data < n && le32(h + 0x30) != 0)
			return false;
	}
	return true;
}

bool hasModMagic(const unsigned char *p, size_t n)
{
	if (n < 0x600)
		return false;
	const unsigned char *s = p + 1080;
	static const char *const fixed[] = { "M.K.", "M!K!", "M&K!", "N.T.", "CD81", "OKTA", "16CN", "32CN" };
	for (const char *m : fixed)
		if (memcmp(s, m, 4) == 0)
			return true;
	auto digit = [](unsigned char c, char lo, char hi) { return c >= lo && c <= hi; };
	return (s[0] == 'F' && s[1] == 'L' && s[2] == 'T' && digit(s[3], '4', '9'))
		|| (s[0] == 'T' && s[1] == 'D' && s[2] == 'Z' && digit(s[3], '4', '9'))
		|| (digit(s[0], '2', '9') && s[1] == 'C' && s[2] == 'H' && s[3] == 'N')
		|| (digit(s[0], '1', '2') && digit(s[1], '0', '9') && s[2] == 'C' && s[3] == 'H')
		|| (s[0] == '3' && digit(s[1], '0', '2') && s[2] == 'C' && s[3] == 'H');
}

bool abcChar(char c)
{
	return isalpha(c) || isdigit(c) || isspace(c) || c == '%' || c == ':';
}

// The ABC loader's own test, step for step: lines of at most 127 bytes (a
// CR LF counts as one LF, a 0xFF byte ends a line unstored); the data is ABC
// when a "K:" line comes before any line starting with other characters, and
// binary when an empty line comes early before any "X:"-like tag.
bool looksLikeABC(const unsigned char *p, size_t n)
{
	size_t pos = 0;
	bool hasText = false;
	while (pos < n)
	{
		char id[128];
		int i;
		for (i = 0; i < 127 && pos < n; i++)
		{
			char b = (char) p[pos++];
			if (b == '\r' && pos < n && p[pos] == '\n')
			{
				b = '\n';
				pos++;
			}
			if (b == (char) 0xFF)
				break;
			id[i] = b;
			if (b == '\n')
				break;
		}
		id[i] = '\0';
		if (id[0] == '\0' && !hasText && pos < 120)
			return false;
		if (id[0] == '\0')
			continue;
		if (!abcChar(id[0]) || !abcChar(id[1]))
			return false;
		bool tag = id[1] == ':' && (isalpha(id[2]) || isspace(id[2]));
		if (id[0] == 'K' && tag)
			return true;
		if (id[0] >= 'A' && id[0] <= 'Z' && tag)
			hasText = true;
	}
	return false;
}

// Whether a loader tried before the MOD loader could take the data: its
// signature is there (a superset of what the loader accepts).
bool claimedBeforeMod(const unsigned char *p, size_t n)
{
	static const char *const atStart[] = {
		"RIFF",      // WAV, RIFF MIDI, DSM, PSM
		"MThd",      // MIDI
		"GF1PATCH",  // PAT
		"MMD",       // MED
		"MTM",       // MTM
		"DMDL",      // MDL
		"DBM0",      // DBM
		"if", "JN",  // 669
		"FAR",       // FAR
		"Extreme",   // AMS
		"AMShdr",    // AMS 2
		"OKTASONG",  // OKT
		"MAS_UTrack_V00", // ULT
		"DDMF",      // DMF
		"\xC1\x83\x2A\x9E", // UMX
		"ASYLUM",    // AMF
		"AMF",       // AMF
		"PSM",       // PSM
		"MT20",      // MT2
	};
	for (const char *sig : atStart)
		if (startsWith(p, n, sig))
			return true;
	if (startsWith(p, n, "!Scream!", 20) || startsWith(p, n, "BMOD2STM", 20) || startsWith(p, n, "PTMF", 44))
		return true;
	return looksLikeABC(p, n);
}

} // anonymous namespace

const char *ModPlugDecoder::recognise(const void *bytes, size_t size)
{
	const unsigned char *p = (const unsigned char *) bytes;
	if (p == nullptr || size > (size_t) INT32_MAX)
		return nullptr;
	// The unpackers run before every loader and hand their output to all.
	if (startsWith(p, size, "ziRCONia") || startsWith(p, size, "PP20"))
		return nullptr;
	if (isXM(p, size))
		return XMWalk(p, size).positionsWrap() ? nullptr : "xm";
	if (isS3M(p, size))
		return "s3m";
	if (isIT(p, size))
		return "it";
	if (hasModMagic(p, size) && !claimedBeforeMod(p, size))
		return "mod";
	return nullptr;
}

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

	if (recognise(dataBytes(), dataSize()) == nullptr)
		return false;
	// Some loaders read a few bytes past the end of what they are given (the
	// XM loader up to an instrument header's 29 bytes when the file ends
	// inside a sample header): they get a copy with zeros after the end.
	// The loaded module keeps nothing of it.
	const size_t slack = 256;
	std::vector<unsigned char> padded(dataSize() + slack, 0);
	memcpy(padded.data(), dataBytes(), dataSize());
	plug = ModPlug_Load(padded.data(), (int) dataSize());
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
