/*
 * Simulates a pool of particles spawned by a moving emitter. The live particles fill the front of
 * one array, from pMem up to pFree, while a doubly linked list from pHead to pTail holds their
 * order separately. Each update ages and moves the live particles, removes the dead ones, then
 * emits new ones along the path from prevPosition to position. Setters change the emitter's
 * ranges: motion values are drawn when a particle is born, whereas sizes, colors and quads are
 * looked up on each update. All systems draw from one generator, so adding, dropping or reordering
 * a random call changes every particle that follows.
 */
#include "modules/graphics/ParticleSystem.h"
#include "modules/graphics/BufferSize.h"
#include "modules/math/RandomGenerator.h"
#include "common/Exception.h"
#include "common/StringMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace voze
{
namespace graphics
{

namespace
{

// One generator for every particle system, never reseeded: a game that makes
// the same calls gets the same particles on every run.
math::RandomGenerator rng;

// a + (b - a) r for r in [0, 1).
float random(float min, float max)
{
	return (float) rng.random(min, max);
}

float random01()
{
	return (float) rng.random();
}

// What one particle costs: itself, and what drawing it takes (four vertices
// and six 32-bit indices).
const uint64_t PARTICLE_MEMORY = sizeof(ParticleSystem::Particle) + 4 * sizeof(Vertex) + 6 * sizeof(uint32_t);

StringMap<ParticleSystem::AreaSpreadDistribution, ParticleSystem::DISTRIBUTION_MAX_ENUM>::Entry distributionEntries[] = {
	{ "none", ParticleSystem::DISTRIBUTION_NONE },
	{ "uniform", ParticleSystem::DISTRIBUTION_UNIFORM },
	{ "normal", ParticleSystem::DISTRIBUTION_NORMAL },
	{ "ellipse", ParticleSystem::DISTRIBUTION_ELLIPSE },
};
StringMap<ParticleSystem::AreaSpreadDistribution, ParticleSystem::DISTRIBUTION_MAX_ENUM> distributions(distributionEntries);

StringMap<ParticleSystem::InsertMode, ParticleSystem::INSERT_MODE_MAX_ENUM>::Entry insertModeEntries[] = {
	{ "top", ParticleSystem::INSERT_MODE_TOP },
	{ "bottom", ParticleSystem::INSERT_MODE_BOTTOM },
	{ "random", ParticleSystem::INSERT_MODE_RANDOM },
};
StringMap<ParticleSystem::InsertMode, ParticleSystem::INSERT_MODE_MAX_ENUM> insertModes(insertModeEntries);

// Where t (0 to 1) falls in a list of n values: the two neighbours and the
// weight of the second. Out-of-range t (a negative dt) clamps to the ends.
void interpolationPoint(float t, size_t n, size_t &i, size_t &k, float &f)
{
	// n must be at least 1. With n = 3 and t = 0.75, s is 1.5, so i = 1, k = 2 and f = 0.5. With
	// one value, i and k are both 0.
	float s = t * (float) (n - 1);
	// Written as a negated test so that NaN also becomes 0; converting NaN or a negative number to
	// size_t is undefined.
	if (!(s > 0.0f))
		s = 0.0f;
	if (s > (float) (n - 1))
		s = (float) (n - 1);
	i = (size_t) s;
	k = (i == n - 1) ? i : i + 1;
	f = s - (float) i;
}

} // anonymous namespace

ParticleSystem::ParticleSystem(Texture *texture, uint32_t size)
	: texture(texture)
{
	if (size == 0 || size > MAX_PARTICLES)
		throw Exception("Invalid ParticleSystem size.");

	// Both lists must never be empty: initParticle reads their first element and
	// interpolationPoint subtracts one from their length. The setters refuse empty lists for the
	// same reason.
	sizes.push_back(1.0f);
	colors.push_back(Colorf(1.0f, 1.0f, 1.0f, 1.0f));
	setBufferSize(size);
	resetOffset();
}

// Copies the settings but none of the particles. The copy gets its own buffer of the same size, a
// full emitter lifetime and an empty emission counter, and it is active if the source is.
ParticleSystem::ParticleSystem(const ParticleSystem &p)
	: Drawable()
	, texture(p.texture)
	, active(p.active)
	, insertMode(p.insertMode)
	, emissionRate(p.emissionRate)
	, emitCounter(0.0f)
	, position(p.position)
	, prevPosition(p.prevPosition)
	, areaSpreadDistribution(p.areaSpreadDistribution)
	, areaSpread(p.areaSpread)
	, emitterLifetime(p.emitterLifetime)
	, life(p.emitterLifetime)
	, particleLifeMin(p.particleLifeMin)
	, particleLifeMax(p.particleLifeMax)
	, direction(p.direction)
	, spread(p.spread)
	, speedMin(p.speedMin)
	, speedMax(p.speedMax)
	, linearAccelerationMin(p.linearAccelerationMin)
	, linearAccelerationMax(p.linearAccelerationMax)
	, radialAccelerationMin(p.radialAccelerationMin)
	, radialAccelerationMax(p.radialAccelerationMax)
	, tangentialAccelerationMin(p.tangentialAccelerationMin)
	, tangentialAccelerationMax(p.tangentialAccelerationMax)
	, linearDampingMin(p.linearDampingMin)
	, linearDampingMax(p.linearDampingMax)
	, sizes(p.sizes)
	, sizeVariation(p.sizeVariation)
	, rotationMin(p.rotationMin)
	, rotationMax(p.rotationMax)
	, spinStart(p.spinStart)
	, spinEnd(p.spinEnd)
	, spinVariation(p.spinVariation)
	, offset(p.offset)
	, defaultOffset(p.defaultOffset)
	, colors(p.colors)
	, quads(p.quads)
	, relativeRotation(p.relativeRotation)
{
	createBuffers(p.bufferSize);
	reset();
}

ParticleSystem::~ParticleSystem()
{
	deleteBuffers();
}

// Centers the offset on what is drawn: the first quad if there are quads, else the whole texture.
// Callers check defaultOffset first, so an offset chosen through setOffset survives a change of
// texture or quads.
void ParticleSystem::resetOffset()
{
	if (quads.empty())
		offset = Vector(texture->getWidth() * 0.5f, texture->getHeight() * 0.5f);
	else
	{
		Quad::Viewport v = quads[0]->getViewport();
		offset = Vector((float) v.w * 0.5f, (float) v.h * 0.5f);
	}
}

// Does not free an earlier buffer or touch the list pointers. Callers release the old buffer
// beforehand and call reset afterwards.
void ParticleSystem::createBuffers(uint32_t size)
{
	checkBufferSize(size, PARTICLE_MEMORY, "ParticleSystem");

	// Zeroed: the particles are plain data.
	pMem = (Particle *) calloc(size, sizeof(Particle));
	if (pMem == nullptr)
	{
		bufferSize = 0;
		throw Exception("Out of memory");
	}
	pFree = pMem;
	bufferSize = size;
}

// Leaves a consistent empty state, so a second call does nothing more: free accepts null.
void ParticleSystem::deleteBuffers()
{
	free(pMem);
	pMem = nullptr;
	pFree = nullptr;
	pHead = pTail = nullptr;
	bufferSize = 0;
	activeParticles = 0;
}

void ParticleSystem::setBufferSize(uint32_t size)
{
	if (size == 0 || size > MAX_PARTICLES)
		throw Exception("Invalid buffer size");
	// Checked before the old buffer is released, so a refused size leaves the system and its
	// particles as they were. A successful call drops all live particles, even when the size is
	// unchanged.
	checkBufferSize(size, PARTICLE_MEMORY, "ParticleSystem");

	deleteBuffers();
	createBuffers(size);
	reset();
}

void ParticleSystem::setTexture(Texture *tex)
{
	texture.set(tex);
	if (defaultOffset)
		resetOffset();
}

void ParticleSystem::setEmissionRate(float rate)
{
	if (rate < 0.0f)
		throw Exception("Invalid emission rate");
	emissionRate = rate;
	// Caps the saved time at one new interval. Going from rate 1 to rate 100 with 0.9 s saved
	// would otherwise release a burst of about 89 particles; capped at 0.01 s, it does not.
	emitCounter = std::min(emitCounter, 1.0f / rate);
}

void ParticleSystem::setEmitterLifetime(float lifetime)
{
	// Also restarts the countdown. A lifetime of -1 means the emitter never stops by itself, as
	// update tests for that value.
	emitterLifetime = life = lifetime;
}

void ParticleSystem::setParticleLifetime(float min, float max)
{
	particleLifeMin = min;
	// A max of 0 stands for "same as min", giving every new particle the same life.
	particleLifeMax = max == 0.0f ? min : max;
}

void ParticleSystem::getParticleLifetime(float &min, float &max) const
{
	min = particleLifeMin;
	max = particleLifeMax;
}

void ParticleSystem::setPosition(float x, float y)
{
	position = Vector(x, y);
	// Moving both points makes this a jump: the next update emits nothing in between. moveTo
	// leaves prevPosition behind, so that emissions fill the path travelled.
	prevPosition = position;
}

void ParticleSystem::moveTo(float x, float y)
{
	position = Vector(x, y);
}

void ParticleSystem::setAreaSpread(AreaSpreadDistribution distribution, float x, float y)
{
	areaSpread = Vector(x, y);
	areaSpreadDistribution = distribution;
}

void ParticleSystem::setSpeed(float min, float max)
{
	speedMin = min;
	speedMax = max;
}

void ParticleSystem::getSpeed(float &min, float &max) const
{
	min = speedMin;
	max = speedMax;
}

void ParticleSystem::setLinearAcceleration(float xmin, float ymin, float xmax, float ymax)
{
	linearAccelerationMin = Vector(xmin, ymin);
	linearAccelerationMax = Vector(xmax, ymax);
}

void ParticleSystem::getLinearAcceleration(Vector &min, Vector &max) const
{
	min = linearAccelerationMin;
	max = linearAccelerationMax;
}

void ParticleSystem::setRadialAcceleration(float min, float max)
{
	radialAccelerationMin = min;
	radialAccelerationMax = max;
}

void ParticleSystem::getRadialAcceleration(float &min, float &max) const
{
	min = radialAccelerationMin;
	max = radialAccelerationMax;
}

void ParticleSystem::setTangentialAcceleration(float min, float max)
{
	tangentialAccelerationMin = min;
	tangentialAccelerationMax = max;
}

void ParticleSystem::getTangentialAcceleration(float &min, float &max) const
{
	min = tangentialAccelerationMin;
	max = tangentialAccelerationMax;
}

void ParticleSystem::setLinearDamping(float min, float max)
{
	linearDampingMin = min;
	linearDampingMax = max;
}

void ParticleSystem::getLinearDamping(float &min, float &max) const
{
	min = linearDampingMin;
	max = linearDampingMax;
}

void ParticleSystem::setSize(float size)
{
	sizes.assign(1, size);
}

void ParticleSystem::setSizes(const std::vector<float> &newsizes)
{
	if (newsizes.empty())
		throw Exception("A ParticleSystem needs at least one size.");
	sizes = newsizes;
}

void ParticleSystem::setRotation(float min, float max)
{
	rotationMin = min;
	rotationMax = max;
}

void ParticleSystem::getRotation(float &min, float &max) const
{
	min = rotationMin;
	max = rotationMax;
}

void ParticleSystem::setSpin(float start, float end)
{
	spinStart = start;
	spinEnd = end;
}

void ParticleSystem::getSpin(float &start, float &end) const
{
	start = spinStart;
	end = spinEnd;
}

void ParticleSystem::setOffset(float x, float y)
{
	offset = Vector(x, y);
	defaultOffset = false;
}

void ParticleSystem::setColor(const std::vector<Colorf> &newcolors)
{
	if (newcolors.empty())
		throw Exception("A ParticleSystem needs at least one color.");
	colors = newcolors;
	// Stored on the 0-1 scale, with getColor multiplying back: 127.5 is kept as 0.5.
	for (Colorf &c : colors)
	{
		c.r /= 255.0f;
		c.g /= 255.0f;
		c.b /= 255.0f;
		c.a /= 255.0f;
	}
}

std::vector<Colorf> ParticleSystem::getColor() const
{
	std::vector<Colorf> out = colors;
	for (Colorf &c : out)
	{
		c.r *= 255.0f;
		c.g *= 255.0f;
		c.b *= 255.0f;
		c.a *= 255.0f;
	}
	return out;
}

void ParticleSystem::setQuads(const std::vector<Quad *> &newquads)
{
	// The new references are collected before the old list is replaced, so a quad present in both
	// lists stays referenced throughout.
	std::vector<StrongRef<Quad>> refs;
	refs.reserve(newquads.size());
	for (Quad *q : newquads)
		refs.push_back(StrongRef<Quad>(q));
	quads = refs;

	if (defaultOffset)
		resetOffset();
}

void ParticleSystem::setQuads()
{
	quads.clear();
}

std::vector<Quad *> ParticleSystem::getQuads() const
{
	std::vector<Quad *> out;
	out.reserve(quads.size());
	for (const StrongRef<Quad> &q : quads)
		out.push_back(q.get());
	return out;
}

void ParticleSystem::start()
{
	active = true;
}

// Ends emission and rewinds the emitter's lifetime. Live particles stay and go on moving in
// update; reset is what removes them.
void ParticleSystem::stop()
{
	active = false;
	life = emitterLifetime;
	emitCounter = 0.0f;
}

void ParticleSystem::pause()
{
	active = false;
}

// Forgets every particle without clearing the memory, since initParticle fills a slot before use.
// The active flag is left alone, so a running system goes on emitting.
void ParticleSystem::reset()
{
	if (pMem == nullptr)
		return;

	pFree = pMem;
	pHead = pTail = nullptr;
	activeParticles = 0;
	life = emitterLifetime;
	emitCounter = 0.0f;
}

bool ParticleSystem::isPaused() const
{
	// A pause is told from a stop by the lifetime used up. This also works for the endless
	// lifetime of -1, because life keeps counting down below -1.
	return !active && life < emitterLifetime;
}

bool ParticleSystem::isStopped() const
{
	return !active && life >= emitterLifetime;
}

void ParticleSystem::emit(uint32_t num)
{
	if (!active)
		return;

	// Limits the request to the free slots, so a huge num cannot keep the loop spinning on a full
	// buffer. The t of 1 places these particles at the current position.
	num = std::min(num, bufferSize - activeParticles);
	while (num--)
		addParticle(1.0f);
}

void ParticleSystem::addParticle(float t)
{
	if (isFull())
		return;

	// Takes the slot just after the live ones. The count is raised after the insertion, because
	// insertRandom relies on it not including p yet.
	Particle *p = pFree++;
	initParticle(p, t);

	switch (insertMode)
	{
	default:
	case INSERT_MODE_TOP:
		insertTop(p);
		break;
	case INSERT_MODE_BOTTOM:
		insertBottom(p);
		break;
	case INSERT_MODE_RANDOM:
		insertRandom(p);
		break;
	}

	activeParticles++;
}

void ParticleSystem::initParticle(Particle *p, float t)
{
	float min, max;

	min = particleLifeMin;
	max = particleLifeMax;
	// Equal limits skip the generator, so a fixed lifetime consumes no random number.
	if (min == max)
		p->life = min;
	else
		p->life = random(min, max);
	p->lifetime = p->life;

	// Emissions of one update are spread along the emitter's path.
	Vector pos = prevPosition + (position - prevPosition) * t;
	p->position = pos;

	switch (areaSpreadDistribution)
	{
	case DISTRIBUTION_UNIFORM:
		// areaSpread is a half-width here: a spread of 10 reaches from -10 to 10 around the
		// emitter.
		p->position.x += random(-areaSpread.x, areaSpread.x);
		p->position.y += random(-areaSpread.y, areaSpread.y);
		break;
	case DISTRIBUTION_NORMAL:
		p->position.x += (float) rng.randomNormal(areaSpread.x);
		p->position.y += (float) rng.randomNormal(areaSpread.y);
		break;
	case DISTRIBUTION_ELLIPSE:
	{
		// Maps a random point of a square onto a disc, without retries, then stretches it by
		// areaSpread. The corner (1, 1) becomes (0.707, 0.707), which lies on the unit circle.
		float u = random(-1.0f, 1.0f);
		float v = random(-1.0f, 1.0f);
		p->position.x += areaSpread.x * u * std::sqrt(1.0f - 0.5f * v * v);
		p->position.y += areaSpread.y * v * std::sqrt(1.0f - 0.5f * u * u);
		break;
	}
	case DISTRIBUTION_NONE:
	default:
		break;
	}

	// The origin is the emission point before the area spread is added; radial and tangential
	// acceleration in update are measured from it.
	p->origin = pos;

	float speed = random(speedMin, speedMax);
	float dir = random(direction - spread / 2.0f, direction + spread / 2.0f);
	p->velocity = Vector(std::cos(dir), std::sin(dir)) * speed;

	p->linearAcceleration.x = random(linearAccelerationMin.x, linearAccelerationMax.x);
	p->linearAcceleration.y = random(linearAccelerationMin.y, linearAccelerationMax.y);
	p->radialAcceleration = random(radialAccelerationMin, radialAccelerationMax);
	p->tangentialAcceleration = random(tangentialAccelerationMin, tangentialAccelerationMax);
	p->linearDamping = random(linearDampingMin, linearDampingMax);

	// Gives each particle its own stretch of the size list. With variation 0.5 and draws of 0.4
	// and 0.8, the offset is 0.2 and the interval 0.6 - 0.2 = 0.4, so it runs from 0.2 to 0.6 of
	// the list. The interval can be negative, which runs the list backwards. Variation 0 covers
	// the whole list.
	p->sizeOffset = random01() * sizeVariation;
	p->sizeIntervalSize = (1.0f - random01() * sizeVariation) - p->sizeOffset;
	p->size = sizes[0];

	// A spin within variation of its base, the other end setting the width.
	auto variation = [&](float inner, float outer) {
		// With spinStart 2, spinEnd 4 and variation 1, the start spin is drawn between 0 and 4.
		// Variation 0 returns inner.
		float a = inner - (outer / 2.0f) * spinVariation;
		float b = inner + (outer / 2.0f) * spinVariation;
		float r = random01();
		return a * (1.0f - r) + b * r;
	};
	p->spinStart = variation(spinStart, spinEnd);
	p->spinEnd = variation(spinEnd, spinStart);

	p->rotation = random(rotationMin, rotationMax);
	// rotation holds the particle's own turning and angle adds the heading. Keeping them apart
	// stops the heading from piling up from one update to the next.
	p->angle = p->rotation;
	if (relativeRotation)
		p->angle += std::atan2(p->velocity.y, p->velocity.x);

	p->color = colors[0];
	p->quadIndex = 0;
}

// Appends at the tail of the list, while insertBottom puts the particle in front of the head.
void ParticleSystem::insertTop(Particle *p)
{
	if (pHead == nullptr)
	{
		pHead = p;
		p->prev = nullptr;
	}
	else
	{
		pTail->next = p;
		p->prev = pTail;
	}
	p->next = nullptr;
	pTail = p;
}

void ParticleSystem::insertBottom(Particle *p)
{
	if (pTail == nullptr)
	{
		pTail = p;
		p->next = nullptr;
	}
	else
	{
		pHead->prev = p;
		p->next = pHead;
	}
	p->prev = nullptr;
	pHead = p;
}

void ParticleSystem::insertRandom(Particle *p)
{
	// Any of the count + 1 places in the draw order.
	uint64_t pos = rng.rand() % ((uint64_t) activeParticles + 1);

	// The value equal to the count stands for the place before the head. Any smaller value names a
	// live slot to insert behind, which works because the live particles are packed from pMem
	// without gaps.
	if (pos == activeParticles)
	{
		insertBottom(p);
		return;
	}

	Particle *pA = pMem + pos;
	Particle *pB = pA->next;
	pA->next = p;
	if (pB != nullptr)
		pB->prev = p;
	else
		pTail = p;
	p->prev = pA;
	p->next = pB;
}

// Returns the particle to visit next, so update can remove while walking the list. Pointers to
// other particles may go stale, as the last one can move into the freed slot.
ParticleSystem::Particle *ParticleSystem::removeParticle(Particle *p)
{
	Particle *pNext = nullptr;

	if (p->prev != nullptr)
		p->prev->next = p->next;
	else
		pHead = p->next;

	if (p->next != nullptr)
	{
		p->next->prev = p->prev;
		pNext = p->next;
	}
	else
		pTail = p->prev;

	// The last used slot fills the hole, keeping the live particles together.
	pFree--;
	if (p != pFree)
	{
		*p = *pFree;
		// If the next particle is the one just moved, its old address is now a free slot, so the
		// walk must go on at p.
		if (pNext == pFree)
			pNext = p;

		// The neighbours, or the list ends, still point at the old slot and must be turned to the
		// new one.
		if (p->prev != nullptr)
			p->prev->next = p;
		else
			pHead = p;

		if (p->next != nullptr)
			p->next->prev = p;
		else
			pTail = p;
	}

	activeParticles--;
	return pNext;
}

void ParticleSystem::update(float dt)
{
	// A NaN or infinite step would leave particles that never die.
	if (pMem == nullptr || dt == 0.0f || !std::isfinite(dt))
		return;

	Particle *p = pHead;
	while (p != nullptr)
	{
		p->life -= dt;

		if (p->life <= 0.0f)
		{
			p = removeParticle(p);
			continue;
		}

		Vector radial = p->position - p->origin;
		float len = radial.getLength();
		// A particle still at its origin has no direction. Its radial vector stays zero, which
		// avoids dividing by zero and leaves both accelerations without effect.
		if (len > 0.0f)
			radial = radial / len;
		Vector tangential(-radial.y, radial.x);

		Vector accel = p->linearAcceleration + radial * p->radialAcceleration + tangential * p->tangentialAcceleration;
		// Damping divides instead of subtracting, so positive damping slows a particle without
		// reversing it: damping 2 with dt 0.5 halves the velocity.
		p->velocity = (p->velocity + accel * dt) * (1.0f / (1.0f + p->linearDamping * dt));
		p->position += p->velocity * dt;

		// The share of life used: a lifetime of 2 with 0.5 left gives 0.75.
		float t = 1.0f - p->life / p->lifetime;

		p->rotation += (p->spinStart * (1.0f - t) + p->spinEnd * t) * dt;
		p->angle = p->rotation;
		if (relativeRotation)
			p->angle += std::atan2(p->velocity.y, p->velocity.x);

		size_t i, k;
		float f;
		interpolationPoint(p->sizeOffset + p->sizeIntervalSize * t, sizes.size(), i, k, f);
		p->size = sizes[k] * f + sizes[i] * (1.0f - f);

		interpolationPoint(t, colors.size(), i, k, f);
		const Colorf &c0 = colors[i];
		const Colorf &c1 = colors[k];
		p->color = Colorf(c1.r * f + c0.r * (1.0f - f), c1.g * f + c0.g * (1.0f - f), c1.b * f + c0.b * (1.0f - f),
		                  c1.a * f + c0.a * (1.0f - f));

		if (!quads.empty())
		{
			// Quads switch without blending: with 4 quads, t = 0.75 selects index 3. The bounds
			// keep the index valid at both ends.
			float q = std::max(t * (float) quads.size(), 0.0f);
			p->quadIndex = (int) std::min(q, (float) (quads.size() - 1));
		}

		p = p->next;
	}

	if (active)
	{
		// The emissions due this step, counted at once: a huge rate times dt
		// must not loop billions of times (or for ever, once the counter is
		// too large for subtracting one interval to change it).
		double interval = 1.0 / (double) emissionRate;
		// With rate 10, an empty counter and dt 0.25, total is 0.15 and due is 2. The two
		// particles get t = 0 and about 0.67 along the path, and 0.05 s is carried over.
		double counter = (double) emitCounter + dt;
		double total = counter - interval;
		double due = emissionRate > 0.0f ? std::ceil(total / interval) : 0.0;

		if (due > 0.0 && std::isfinite(due))
		{
			double room = (double) (bufferSize - activeParticles);
			uint64_t n = (uint64_t) std::min(due, room);
			for (uint64_t j = 0; j < n; j++)
			{
				double left = counter - (double) j * interval;
				addParticle((float) (1.0 - (left - interval) / total));
			}
			// Pays for all emissions due, including those that found no room, so a full buffer
			// builds up no backlog. The clamp below absorbs rounding errors.
			counter -= due * interval;
			counter = std::min(std::max(counter, 0.0), interval);
		}
		else if (!std::isfinite(due) && due > 0.0)
			counter = 0.0;

		emitCounter = (float) counter;

		life -= dt;
		if (emitterLifetime != -1.0f && life < 0.0f)
			stop();
	}

	// Done even while inactive, so a later start does not emit along a path travelled in the
	// meantime.
	prevPosition = position;
}

// Without quads, the vertices of the whole texture serve for every particle.
const Vertex *ParticleSystem::getParticleVertices(const Particle *p) const
{
	if (quads.empty())
		return texture->getVertices();

	// A particle can still carry an index from a longer quad list.
	size_t index = std::min((size_t) std::max(p->quadIndex, 0), quads.size() - 1);
	return quads[index]->getVertices();
}

bool ParticleSystem::getConstant(const char *in, AreaSpreadDistribution &out) { return distributions.find(in, out); }
bool ParticleSystem::getConstant(AreaSpreadDistribution in, const char *&out) { return distributions.find(in, out); }
bool ParticleSystem::getConstant(const char *in, InsertMode &out) { return insertModes.find(in, out); }
bool ParticleSystem::getConstant(InsertMode in, const char *&out) { return insertModes.find(in, out); }

} // graphics
} // voze
