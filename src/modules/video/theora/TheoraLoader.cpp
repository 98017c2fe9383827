// libtheoradec is loaded when the first video is opened, not when the
// program starts: Debian's build brings cairo, pixman, fontconfig and their
// X libraries along, whose loading and binding cost every game a few per
// cent of its start-up and about a megabyte, video or not. These
// definitions stand for the functions the engine calls; each looks its
// counterpart up in the library on first use. Without the library no header
// decodes, so a video fails to open as a file that is not Theora does.
#include "common/LazyLibrary.h"

#include <theora/theoradec.h>

#include <cstring>

namespace
{

VOZE_LAZY_LIBRARY(theora, "libtheoradec.so.1", "Theora videos")

#define VOZE_THEORA_REAL(name) VOZE_LAZY_REAL(theora(), name)

} // anonymous namespace

extern "C" {

void th_info_init(th_info *info)
{
	VOZE_THEORA_REAL(th_info_init);
	if (real != nullptr)
		real(info);
	else
		memset(info, 0, sizeof(*info));
}

void th_info_clear(th_info *info)
{
	VOZE_THEORA_REAL(th_info_clear);
	if (real != nullptr)
		real(info);
}

void th_comment_init(th_comment *comment)
{
	VOZE_THEORA_REAL(th_comment_init);
	if (real != nullptr)
		real(comment);
	else
		memset(comment, 0, sizeof(*comment));
}

void th_comment_clear(th_comment *comment)
{
	VOZE_THEORA_REAL(th_comment_clear);
	if (real != nullptr)
		real(comment);
}

int th_decode_headerin(th_info *info, th_comment *comment, th_setup_info **setup, ogg_packet *packet)
{
	VOZE_THEORA_REAL(th_decode_headerin);
	return real != nullptr ? real(info, comment, setup, packet) : TH_EFAULT;
}

th_dec_ctx *th_decode_alloc(const th_info *info, const th_setup_info *setup)
{
	VOZE_THEORA_REAL(th_decode_alloc);
	return real != nullptr ? real(info, setup) : nullptr;
}

void th_setup_free(th_setup_info *setup)
{
	VOZE_THEORA_REAL(th_setup_free);
	if (real != nullptr)
		real(setup);
}

int th_decode_ctl(th_dec_ctx *decoder, int request, void *buffer, size_t size)
{
	VOZE_THEORA_REAL(th_decode_ctl);
	return real != nullptr ? real(decoder, request, buffer, size) : TH_EFAULT;
}

int th_decode_packetin(th_dec_ctx *decoder, const ogg_packet *packet, ogg_int64_t *granulepos)
{
	VOZE_THEORA_REAL(th_decode_packetin);
	return real != nullptr ? real(decoder, packet, granulepos) : TH_EFAULT;
}

int th_decode_ycbcr_out(th_dec_ctx *decoder, th_ycbcr_buffer buffer)
{
	VOZE_THEORA_REAL(th_decode_ycbcr_out);
	return real != nullptr ? real(decoder, buffer) : TH_EFAULT;
}

void th_decode_free(th_dec_ctx *decoder)
{
	VOZE_THEORA_REAL(th_decode_free);
	if (real != nullptr)
		real(decoder);
}

ogg_int64_t th_granule_frame(void *decoder, ogg_int64_t granulepos)
{
	VOZE_THEORA_REAL(th_granule_frame);
	return real != nullptr ? real(decoder, granulepos) : -1;
}

double th_granule_time(void *decoder, ogg_int64_t granulepos)
{
	VOZE_THEORA_REAL(th_granule_time);
	return real != nullptr ? real(decoder, granulepos) : -1;
}

} // extern "C"
