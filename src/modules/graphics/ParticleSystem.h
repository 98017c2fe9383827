/*
 * Holds the settings of a particle emitter together with its live particles, which form a linked
 * list of limited length. Where the emitter has a range, a Particle has a single value of its own,
 * such as one linearDamping against linearDampingMin and linearDampingMax. Control comes in
 * through start, stop, pause, emit and update. A backend subclass then reads the result, walking
 * from getFirstParticle along next and asking getParticleVertices for the corners to draw.
 */
#pragma once

#include "modules/graphics/Color.h"
#include "modules/graphics/Drawable.h"
#include "modules/graphics/Quad.h"
#include "modules/graphics/Texture.h"
#include "modules/graphics/Vector.h"
#include "common/Object.h"

#include <cstdint>
#include <vector>

namespace voze
{
namespace graphics
{

// The simulation of a particle system: an emitter that moves, particles with
// randomised speed, accelerations, damping, spin and lifetime, and size and
// colour interpolated over each particle's life. Drawing is the backend's.
class ParticleSystem : public Drawable
{
public:
	enum AreaSpreadDistribution
	{
		DISTRIBUTION_NONE,
		DISTRIBUTION_UNIFORM,
		DISTRIBUTION_NORMAL,
		DISTRIBUTION_ELLIPSE,
		// The values count up from 0, so this one comes out as 4, the number of real
		// distributions. A new distribution belongs above it.
		DISTRIBUTION_MAX_ENUM
	};

	enum InsertMode { INSERT_MODE_TOP, INSERT_MODE_BOTTOM, INSERT_MODE_RANDOM, INSERT_MODE_MAX_ENUM };

	static const uint32_t MAX_PARTICLES = 536870911;

	struct Particle
	{
		// The links sit in the particle itself, so its place in the draw order can change without
		// moving any particle data.
		Particle *prev;
		Particle *next;

		float lifetime;
		float life;

		Vector position;
		Vector origin;

		Vector velocity;
		Vector linearAcceleration;
		float radialAcceleration;
		float tangentialAcceleration;
		float linearDamping;

		float size;
		float sizeOffset;
		float sizeIntervalSize;

		float rotation;
		float angle;
		float spinStart;
		float spinEnd;

		Colorf color;

		// Index into quads. getParticleVertices clamps it to the quads there are, so code that
		// indexes quads directly has to do the same.
		int quadIndex;
	};

	ParticleSystem(Texture *texture, uint32_t size);
	// Written out because a memberwise copy would leave two systems pointing at the same particle
	// memory.
	ParticleSystem(const ParticleSystem &p);
	~ParticleSystem() override;

	// Left to the backend, since this abstract class cannot create an instance of itself.
	virtual ParticleSystem *clone() = 0;

	void setTexture(Texture *texture);
	// A borrowed pointer: the reference is held by the StrongRef member, so a caller that wants to
	// keep the texture needs its own.
	Texture *getTexture() const { return texture.get(); }

	// Discards every particle.
	virtual void setBufferSize(uint32_t size);
	uint32_t getBufferSize() const { return bufferSize; }

	// Only stores the mode; particles already in the list stay where they are.
	void setInsertMode(InsertMode mode) { insertMode = mode; }
	InsertMode getInsertMode() const { return insertMode; }

	void setEmissionRate(float rate);
	float getEmissionRate() const { return emissionRate; }

	void setEmitterLifetime(float life);
	float getEmitterLifetime() const { return emitterLifetime; }

	// Leaving out max passes 0, not a copy of min: setParticleLifetime(3) arrives as min 3 and max
	// 0.
	void setParticleLifetime(float min, float max = 0);
	void getParticleLifetime(float &min, float &max) const;

	// Places the emitter; moveTo also spreads the next emissions along the way
	// from the old position.
	void setPosition(float x, float y);
	// A reference to the live member, so it follows the emitter; copy it to keep an old position.
	const Vector &getPosition() const { return position; }
	void moveTo(float x, float y);

	void setAreaSpread(AreaSpreadDistribution distribution, float x, float y);
	AreaSpreadDistribution getAreaSpreadDistribution() const { return areaSpreadDistribution; }
	const Vector &getAreaSpreadParameters() const { return areaSpread; }

	// Stored as given, without wrapping or a range check, and the same goes for setSpread.
	void setDirection(float direction) { this->direction = direction; }
	float getDirection() const { return direction; }
	void setSpread(float spread) { this->spread = spread; }
	float getSpread() const { return spread; }

	void setSpeed(float min, float max);
	void getSpeed(float &min, float &max) const;

	void setLinearAcceleration(float xmin, float ymin, float xmax, float ymax);
	void getLinearAcceleration(Vector &min, Vector &max) const;
	void setRadialAcceleration(float min, float max);
	void getRadialAcceleration(float &min, float &max) const;
	void setTangentialAcceleration(float min, float max);
	void getTangentialAcceleration(float &min, float &max) const;
	void setLinearDamping(float min, float max);
	void getLinearDamping(float &min, float &max) const;

	void setSize(float size);
	void setSizes(const std::vector<float> &sizes);
	const std::vector<float> &getSizes() const { return sizes; }
	// Stored unclamped, like the spin variation, so code that uses it has to cope with values
	// outside the expected range.
	void setSizeVariation(float variation) { sizeVariation = variation; }
	float getSizeVariation() const { return sizeVariation; }

	void setRotation(float min, float max);
	void getRotation(float &min, float &max) const;
	void setSpin(float start, float end);
	void getSpin(float &start, float &end) const;
	void setSpinVariation(float variation) { spinVariation = variation; }
	float getSpinVariation() const { return spinVariation; }

	void setOffset(float x, float y);
	Vector getOffset() const { return offset; }

	// Colours on the 0-255 scale; kept on the 0-1 scale.
	void setColor(const std::vector<Colorf> &colors);
	std::vector<Colorf> getColor() const;

	void setQuads(const std::vector<Quad *> &quads);
	void setQuads();
	std::vector<Quad *> getQuads() const;

	void setRelativeRotation(bool enable) { relativeRotation = enable; }
	bool hasRelativeRotation() const { return relativeRotation; }

	uint32_t getCount() const { return activeParticles; }

	void start();
	void stop();
	void pause();
	void reset();
	void emit(uint32_t num);

	bool isActive() const { return active; }
	bool isPaused() const;
	bool isStopped() const;
	bool isEmpty() const { return activeParticles == 0; }
	// With a buffer size of 0 a system is empty and full at the same time.
	bool isFull() const { return activeParticles == bufferSize; }

	void update(float dt);

	// The particles in draw order, for the backend (and tests).
	const Particle *getFirstParticle() const { return pHead; }

	static bool getConstant(const char *in, AreaSpreadDistribution &out);
	static bool getConstant(AreaSpreadDistribution in, const char *&out);
	static bool getConstant(const char *in, InsertMode &out);
	static bool getConstant(InsertMode in, const char *&out);

protected:
	// The quads' vertices for a particle (clamped to the quads there are),
	// or the texture's.
	const Vertex *getParticleVertices(const Particle *p) const;

	// Plain pointers with no cleanup of their own: the class has to release the memory itself when
	// the buffer is replaced or the system destroyed.
	Particle *pMem = nullptr;
	Particle *pFree = nullptr;
	Particle *pHead = nullptr;
	Particle *pTail = nullptr;

	StrongRef<Texture> texture;
	bool active = true;
	InsertMode insertMode = INSERT_MODE_TOP;

	uint32_t bufferSize = 0;
	// Must be kept in step with the list, from 0 up to bufferSize, because isEmpty, isFull and
	// getCount look at this number and not at the links.
	uint32_t activeParticles = 0;

	float emissionRate = 0.0f;
	float emitCounter = 0.0f;

	// Where the emitter is and where it was; the stretch between the two is what moveTo spreads
	// emissions over.
	Vector position;
	Vector prevPosition;

	AreaSpreadDistribution areaSpreadDistribution = DISTRIBUTION_NONE;
	Vector areaSpread;

	float emitterLifetime = -1.0f;
	float life = -1.0f;

	float particleLifeMin = 0.0f;
	float particleLifeMax = 0.0f;

	float direction = 0.0f;
	float spread = 0.0f;

	float speedMin = 0.0f;
	float speedMax = 0.0f;

	Vector linearAccelerationMin;
	Vector linearAccelerationMax;
	float radialAccelerationMin = 0.0f;
	float radialAccelerationMax = 0.0f;
	float tangentialAccelerationMin = 0.0f;
	float tangentialAccelerationMax = 0.0f;
	float linearDampingMin = 0.0f;
	float linearDampingMax = 0.0f;

	std::vector<float> sizes;
	float sizeVariation = 0.0f;

	float rotationMin = 0.0f;
	float rotationMax = 0.0f;
	float spinStart = 0.0f;
	float spinEnd = 0.0f;
	float spinVariation = 0.0f;

	Vector offset;
	bool defaultOffset = true;

	// On the 0-1 scale, so a component given to setColor as 255 is held here as 1.
	std::vector<Colorf> colors;
	// Holding references keeps the quads alive for particles that index them, even after the
	// caller lets go of its own.
	std::vector<StrongRef<Quad>> quads;

	bool relativeRotation = false;

private:
	void resetOffset();
	void createBuffers(uint32_t size);
	void deleteBuffers();
	void addParticle(float t);
	void initParticle(Particle *p, float t);
	void insertTop(Particle *p);
	void insertBottom(Particle *p);
	void insertRandom(Particle *p);
	Particle *removeParticle(Particle *p);
};

} // graphics
} // voze
