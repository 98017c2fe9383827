/*
 * Declares an in-memory Ogg Vorbis decoder with 16-bit output, which keeps its read cursor beside
 * the libvorbisfile state that uses it.
 */
#pragma once

#include "modules/sound/rezidur/Decoder.h"

#include <vorbis/vorbisfile.h>

namespace voze
{
namespace sound
{
namespace rezidur
{

// Where libvorbisfile reads from: the encoded bytes in memory.
struct VorbisSource
{
	const char *data;
	int64_t size;
	int64_t position;
};

class VorbisDecoder : public Decoder
{
public:
	VorbisDecoder(Data *data, const std::string &ext, int bufferSize);
	~VorbisDecoder() override;

	static bool accepts(const std::string &ext);

	sound::Decoder *clone() override;
	int decode() override;
	bool seek(float s) override;
	bool rewind() override;
	bool isSeekable() override;
	int getChannels() const override { return channels; }
	int getBitDepth() const override { return 16; }
	double getDuration() override;

private:
	// Passed to libvorbisfile by address, so it must stay in place for as long as file is open.
	VorbisSource source;
	OggVorbis_File file;
	int channels = 0;
	double duration = -2.0; // -2: not computed yet
};

} // rezidur
} // sound
} // voze
