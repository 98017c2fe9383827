/*
 * Provides the clocks that video playback follows and the stream controls that forward to them.
 * Streams sharing a FrameSync therefore play, pause and seek together. DeltaSync keeps its own
 * position, fed by update() or derived from virtual time, while SourceSync asks an audio source.
 */
#include "modules/video/VideoStream.h"
#include "host/automation.h"

#include <cstring>

namespace voze
{
namespace video
{

void VideoStream::Frame::setSize(int ywidth, int yheight, int cwidth, int cheight)
{
	yw = ywidth;
	yh = yheight;
	cw = cwidth;
	ch = cheight;
	yplane.assign((size_t) yw * yh, 16);
	cbplane.assign((size_t) cw * ch, 128);
	crplane.assign((size_t) cw * ch, 128);
}

void VideoStream::FrameSync::copyState(const FrameSync *other)
{
	seek(other->tell());
	if (other->isPlaying())
		play();
	else
		pause();
}

void VideoStream::DeltaSync::catchUp()
{
	if (!automation::hasFixedDelta())
		return;
	double now = automation::getVirtualTime();
	// Playing from virtual time 2.0 to 2.5 at speed 1 adds 0.5.
	if (playing)
		position += (now - since) * speed;
	// Moves on while paused too, or the pause would be added to the position after resuming.
	since = now;
}

double VideoStream::DeltaSync::getPosition() const
{
	thread::Lock l(mutex);
	if (playing && automation::hasFixedDelta())
		return position + (automation::getVirtualTime() - since) * speed;
	return position;
}

void VideoStream::DeltaSync::update(double dt, uint64_t pass)
{
	if (automation::hasFixedDelta())
		return;
	thread::Lock l(mutex);
	// When two streams share this clock, both call in pass 7 and the second call returns here.
	if (pass != 0 && pass == lastPass)
		return;
	lastPass = pass;
	if (playing)
		position += dt * speed;
}

void VideoStream::DeltaSync::play()
{
	thread::Lock l(mutex);
	catchUp();
	playing = true;
}

void VideoStream::DeltaSync::pause()
{
	thread::Lock l(mutex);
	// Must come before the flag changes, since catchUp() adds time only while playing.
	catchUp();
	playing = false;
}

void VideoStream::DeltaSync::seek(double offset)
{
	thread::Lock l(mutex);
	// Brings since up to now, so time before the seek is not added to the new offset.
	catchUp();
	position = offset;
}

bool VideoStream::DeltaSync::isPlaying() const
{
	thread::Lock l(mutex);
	return playing;
}

double VideoStream::SourceSync::getPosition() const
{
	return source->tell(audio::Source::UNIT_SECONDS);
}

void VideoStream::SourceSync::play()
{
	source->play();
}

void VideoStream::SourceSync::pause()
{
	source->pause();
}

void VideoStream::SourceSync::seek(double offset)
{
	source->seek((float) offset, audio::Source::UNIT_SECONDS);
}

bool VideoStream::SourceSync::isPlaying() const
{
	return !source->isStopped() && !source->isPaused();
}

void VideoStream::play()
{
	// Takes over the reference from getSync(), which keeps the clock alive if setSync() replaces
	// it during the call.
	StrongRef<FrameSync> s(getSync(), StrongRef<FrameSync>::ACQUIRE);
	s->play();
}

void VideoStream::pause()
{
	StrongRef<FrameSync> s(getSync(), StrongRef<FrameSync>::ACQUIRE);
	s->pause();
}

void VideoStream::seek(double offset)
{
	StrongRef<FrameSync> s(getSync(), StrongRef<FrameSync>::ACQUIRE);
	s->seek(offset);
}

double VideoStream::tell() const
{
	StrongRef<FrameSync> s(getSync(), StrongRef<FrameSync>::ACQUIRE);
	return s->tell();
}

bool VideoStream::isPlaying() const
{
	StrongRef<FrameSync> s(getSync(), StrongRef<FrameSync>::ACQUIRE);
	return s->isPlaying();
}

} // video
} // voze
