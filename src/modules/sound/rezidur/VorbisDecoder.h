#pragma once

#include "modules/sound/rezidur/Decoder.h"

#include <vorbis/vorbisfile.h>

#include <memory>
#include <vector>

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

	// The pages of the file's Vorbis streams alone, in order, when the file
	// holds anything else: other streams multiplexed in (a video's
	// picture), bytes between pages, pages repeated or after their stream's
	// end. Null for a clean Vorbis file, which is read as it is. (In a
	// multiplexed file libvorbisfile mistakes where the sound starts: a
	// sound whose first data page is also its last plays nothing.)
	static std::shared_ptr<const std::vector<char>> vorbisPagesOf(const char *data, size_t size);

	sound::Decoder *clone() override;
	int decode() override;
	bool seek(float s) override;
	bool rewind() override;
	bool isSeekable() override;
	int getChannels() const override { return channels; }
	int getBitDepth() const override { return 16; }
	double getDuration() override;

private:
	VorbisDecoder(Data *data, const std::string &ext, int bufferSize, std::shared_ptr<const std::vector<char>> pages);

	// Shared by clones, which read the same file.
	std::shared_ptr<const std::vector<char>> pages;
	// Passed to libvorbisfile by address, so it must stay in place for as long as file is open.
	VorbisSource source;
	OggVorbis_File file;
	int channels = 0;
	double duration = -2.0; // -2: not computed yet
};

} // rezidur
} // sound
} // voze
