#pragma once

#include "modules/sound/rezidur/Decoder.h"

#include <cstdint>

struct _ModPlugFile;

namespace voze
{
namespace sound
{
namespace rezidur
{

class ModPlugDecoder : public Decoder
{
public:
	ModPlugDecoder(Data *data, const std::string &ext, int bufferSize);
	~ModPlugDecoder() override;

	static bool accepts(const std::string &ext);

	// The tracker format libmodplug will load these bytes as ("mod", "s3m",
	// "xm" or "it"), or null when they would reach any other of its loaders.
	// libmodplug picks its loader from the content, whatever the extension,
	// and several of them (MIDI, PAT, ABC, the unpackers) crash, abort or
	// hang on damaged input; only formats whose loaders hold up are passed on.
	static const char *recognise(const void *bytes, size_t size);

	sound::Decoder *clone() override;
	int decode() override;
	bool seek(float s) override;
	bool rewind() override;
	bool isSeekable() override { return true; }
	int getChannels() const override { return 2; }
	int getBitDepth() const override { return 16; }
	double getDuration() override;

private:
	bool load();

	_ModPlugFile *plug = nullptr;
	double duration = -2.0; // -2: not computed yet
	// Bytes still to deliver before the end of one pass through the song.
	uint64_t remaining = 0;
	uint64_t passBytes = 0;
};

} // rezidur
} // sound
} // voze
