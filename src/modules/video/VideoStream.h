#pragma once

#include "common/Object.h"
#include "modules/audio/Source.h"
#include "modules/thread/threads.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voze
{
namespace video
{

// A decoded video read by a worker thread into a back frame and handed to
// the main thread by swapping it with the front frame. Playback follows a
// FrameSync, which several streams may share.
class VideoStream : public Object
{
public:
	struct Frame
	{
		int yw = 0, yh = 0;
		int cw = 0, ch = 0;
		std::vector<unsigned char> yplane, cbplane, crplane;

		// Sizes the planes and fills them with black.
		void setSize(int ywidth, int yheight, int cwidth, int cheight);
	};

	// The clock a stream follows.
	class FrameSync : public Object
	{
	public:
		~FrameSync() override {}
		virtual double getPosition() const = 0;
		// Advances the clock by dt for the worker pass `pass`. A clock shared
		// by several streams sees the same pass once per stream and must
		// advance only once.
		virtual void update(double dt, uint64_t pass) = 0;
		virtual void play() = 0;
		virtual void pause() = 0;
		virtual void seek(double offset) = 0;
		virtual double tell() const { return getPosition(); }
		virtual bool isPlaying() const = 0;

		void copyState(const FrameSync *other);
	};

	// Its own clock, advanced by the worker. In runs with a fixed time step
	// it follows the game's virtual clock instead, so the position in every
	// frame is the same from run to run.
	class DeltaSync : public FrameSync
	{
	public:
		double getPosition() const override;
		void update(double dt, uint64_t pass) override;
		void play() override;
		void pause() override;
		void seek(double offset) override;
		bool isPlaying() const override;

	private:
		// Fixed time steps: adds the virtual time since the last change to
		// the position (mutex held).
		void catchUp();
		bool playing = false;
		double position = 0.0;
		double speed = 1.0;
		uint64_t lastPass = 0;
		// The virtual time the position was last brought up to.
		double since = 0.0;
		thread::MutexRef mutex;
	};

	// The playback position of an audio Source.
	class SourceSync : public FrameSync
	{
	public:
		explicit SourceSync(audio::Source *source) : source(source) {}
		double getPosition() const override;
		void update(double, uint64_t) override {}
		void play() override;
		void pause() override;
		void seek(double offset) override;
		bool isPlaying() const override;

	private:
		StrongRef<audio::Source> source;
	};

	~VideoStream() override {}

	virtual void fillBackBuffer() {}
	// The newest frame handed over by swapBuffers; main thread only.
	virtual const Frame *getFrontBuffer() const = 0;
	virtual size_t getSize() const = 0;
	// True when a new frame became the front frame.
	virtual bool swapBuffers() = 0;
	virtual int getWidth() const = 0;
	virtual int getHeight() const = 0;
	virtual const std::string &getFilename() const = 0;

	virtual void play();
	virtual void pause();
	virtual void seek(double offset);
	virtual double tell() const;
	virtual bool isPlaying() const;

	virtual void setSync(FrameSync *sync) = 0;
	// A new reference for the caller (the sync may be replaced meanwhile).
	virtual FrameSync *getSync() const = 0;
};

} // video
} // voze
