/*
 * Defines the interface a playable sound offers, whatever backend implements it: playback control,
 * seeking, volume and pitch, and spatial settings. The only state kept here is the source's type,
 * fixed by the constructor argument; everything else is left to the derived class. Offsets and
 * durations are passed together with a unit, and the static getConstant overloads convert types
 * and units to and from their names.
 */
#pragma once

#include "common/Object.h"
#include "common/StringMap.h"

namespace voze
{
namespace audio
{

// One playable sound with its own pitch, volume, 3D placement and looping.
class Source : public Object
{
public:
	// TYPE_MAX_ENUM must stay last: its value, 2, is the number of real types and sizes the name
	// map.
	enum Type
	{
		TYPE_STATIC,
		TYPE_STREAM,
		TYPE_MAX_ENUM
	};

	enum Unit
	{
		UNIT_SECONDS,
		UNIT_SAMPLES,
		UNIT_MAX_ENUM
	};

	explicit Source(Type type) : sourceType(type) {}
	~Source() override {}

	// The result may be this same object with one more reference, as in the null backend, so
	// callers can't count on independent settings.
	virtual Source *clone() = 0;

	// False means that playback did not start.
	virtual bool play() = 0;
	virtual void stop() = 0;
	virtual void pause() = 0;
	virtual void resume() = 0;
	virtual void rewind() = 0;
	virtual bool isStopped() const = 0;
	virtual bool isPaused() const = 0;
	virtual bool isFinished() const = 0;
	virtual bool update() = 0;

	virtual void setPitch(float pitch) = 0;
	virtual float getPitch() const = 0;
	virtual void setVolume(float volume) = 0;
	virtual float getVolume() const = 0;

	virtual void seek(float offset, Unit unit) = 0;
	virtual float tell(Unit unit) = 0;
	// Can be negative: the null backend returns -1 for either unit.
	virtual double getDuration(Unit unit) = 0;

	// The spatial operations throw for sources with more than one channel.
	virtual void setPosition(const float *v) = 0;
	// The caller supplies the array; for these vectors it needs room for three floats.
	virtual void getPosition(float *v) const = 0;
	virtual void setVelocity(const float *v) = 0;
	virtual void getVelocity(float *v) const = 0;
	virtual void setDirection(const float *v) = 0;
	virtual void getDirection(float *v) const = 0;
	// Angles in radians, stored as whole degrees.
	virtual void setCone(float innerAngle, float outerAngle, float outerVolume) = 0;
	virtual void getCone(float &innerAngle, float &outerAngle, float &outerVolume) const = 0;
	virtual void setRelative(bool enable) = 0;
	virtual bool isRelative() const = 0;
	virtual void setLooping(bool enable) = 0;
	virtual bool isLooping() const = 0;
	virtual void setMinVolume(float volume) = 0;
	virtual float getMinVolume() const = 0;
	virtual void setMaxVolume(float volume) = 0;
	virtual float getMaxVolume() const = 0;
	virtual void setReferenceDistance(float distance) = 0;
	virtual float getReferenceDistance() const = 0;
	virtual void setRolloffFactor(float factor) = 0;
	virtual float getRolloffFactor() const = 0;
	virtual void setMaxDistance(float distance) = 0;
	virtual float getMaxDistance() const = 0;

	virtual int getChannels() const = 0;
	virtual Type getType() const { return sourceType; }

	static bool getConstant(const char *in, Type &out);
	static bool getConstant(Type in, const char *&out);
	static bool getConstant(const char *in, Unit &out);
	static bool getConstant(Unit in, const char *&out);

protected:
	Type sourceType;
};

} // audio
} // voze
