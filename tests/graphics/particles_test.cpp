/*
 * Runs the particle simulation on the CPU, with a texture that has a size but no pixels and a
 * system whose draw does nothing. Tests set up an emitter, add particles with emit() or by letting
 * update() follow the emission rate, then read the linked list of live particles. Random values
 * are checked against their bounds or statistics; tests that need exact numbers set minimum and
 * maximum equal. Particles keep their place in the list until they die, and a full buffer takes no
 * more.
 */
#include "modules/graphics/ParticleSystem.h"
#include "common/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace voze::graphics;

namespace
{

// A texture with a size and nothing on the GPU.
class FakeTexture : public Texture
{
public:
	FakeTexture(int w, int h)
	{
		// The size is set first, as initVertices gets no arguments and has to work from the
		// members.
		width = w;
		height = h;
		initVertices();
	}
	void draw(float, float, float, float, float, float, float, float, float) override {}
	void drawq(Quad *, float, float, float, float, float, float, float, float, float) override {}
	void setFilter(const Filter &) override {}
	bool setWrap(const Wrap &) override { return true; }
	const void *getHandle() const override { return nullptr; }
};

// The simulation alone (drawing is the GL backend's).
class Particles : public ParticleSystem
{
public:
	Particles(Texture *t, uint32_t size) : ParticleSystem(t, size) {}
	Particles(const Particles &p) : ParticleSystem(p) {}
	ParticleSystem *clone() override { return new Particles(*this); }
	void draw(float, float, float, float, float, float, float, float, float) override {}
	using ParticleSystem::getParticleVertices;

	// Collects the live particles in draw order, first drawn first. The pointers are borrowed from
	// the system, so take a new list after an emit or update has changed it.
	std::vector<const Particle *> list() const
	{
		std::vector<const Particle *> out;
		for (const Particle *p = getFirstParticle(); p != nullptr; p = p->next)
			out.push_back(p);
		return out;
	}
};

struct Fixture : public ::testing::Test
{
	void SetUp() override { texture = new FakeTexture(8, 4); }
	// Drops the fixture's own reference. It runs after the test body, when the systems on its
	// stack are gone.
	void TearDown() override { texture->release(); }
	FakeTexture *texture = nullptr;
};

using ParticleSystemTest = Fixture;

} // anonymous namespace

TEST_F(ParticleSystemTest, EmissionCountsFollowTheRateOverTime)
{
	const struct
	{
		float rate;
		float dt;
		int steps;
		uint32_t want;
	} cases[] = {
		{ 10, 1.0f, 1, 9 },   // the emission due at exactly one interval waits
		{ 10, 0.1f, 20, 19 },
		{ 4, 0.25f, 8, 7 },
		{ 100, 1.0f, 1, 99 },
		{ 0, 1.0f, 5, 0 },
	};
	for (const auto &c : cases)
	{
		Particles ps(texture, 1000);
		// Longer than any of the runs, so no particle dies and the count equals the number
		// emitted.
		ps.setParticleLifetime(100);
		ps.setEmissionRate(c.rate);
		for (int i = 0; i < c.steps; i++)
			ps.update(c.dt);
		// Twenty steps of 0.1 s at 10 per second make 20 emissions due, less the one on the final
		// instant. The tolerance of one allows for rounding in the summed steps.
		EXPECT_NEAR((double) ps.getCount(), (double) c.want, 1.0) << "rate " << c.rate << " dt " << c.dt;
	}
}

TEST_F(ParticleSystemTest, AFullBufferDropsTheRest)
{
	Particles ps(texture, 1);
	ps.setParticleLifetime(10);
	ps.setEmissionRate(100);
	ps.update(1);
	EXPECT_EQ(ps.getCount(), 1u);
	EXPECT_TRUE(ps.isFull());
}

TEST_F(ParticleSystemTest, HugeRatesTimesDtEndAndDoNotSpinWhenFull)
{
	// Billions of emissions due at once, and a counter too large for one
	// interval to change it: the update must still end at once.
	Particles ps(texture, 100);
	ps.setParticleLifetime(1e9f);
	ps.setEmissionRate(1e30f);
	// 1e30 * 1e10 is beyond the range of a float, so the number due cannot simply be computed and
	// looped over.
	ps.update(1e10f);
	EXPECT_EQ(ps.getCount(), 100u);
	// This step is longer than the 1e9 lifetime, so the old particles expire and the count of 100
	// means that their slots were filled again.
	ps.update(1e10f);
	EXPECT_EQ(ps.getCount(), 100u);

	Particles slow(texture, 10);
	slow.setParticleLifetime(1e9f);
	// The interval is 1e-15, while floats near 1 lie about 1e-7 apart: taking one interval off the
	// counter leaves it as it was.
	slow.setEmissionRate(1e15f);
	slow.update(1);
	slow.update(1);
	EXPECT_EQ(slow.getCount(), 10u);

	// And the counter keeps working at ordinary rates afterwards.
	slow.reset();
	slow.setEmissionRate(10);
	// Five and a half intervals of 0.1 s, so five emissions, with the end of the step well away
	// from a boundary.
	slow.update(0.55f);
	EXPECT_EQ(slow.getCount(), 5u);
}

TEST_F(ParticleSystemTest, ParticlesDieAtTheEndOfTheirLifetime)
{
	Particles ps(texture, 10);
	ps.setParticleLifetime(1);
	ps.emit(5);
	EXPECT_EQ(ps.getCount(), 5u);
	ps.update(0.6f);
	EXPECT_EQ(ps.getCount(), 5u);
	// The steps add up to 1.1 s, past the lifetime of 1.
	ps.update(0.5f);
	EXPECT_EQ(ps.getCount(), 0u);
	EXPECT_TRUE(ps.isEmpty());

	// Lifetimes between min and max.
	ps.setParticleLifetime(1, 2);
	ps.emit(10);
	for (const auto *p : ps.list())
	{
		EXPECT_GE(p->lifetime, 1.0f);
		EXPECT_LE(p->lifetime, 2.0f);
	}
}

TEST_F(ParticleSystemTest, EmitterStates)
{
	Particles ps(texture, 100);
	// Never run: life is still the (infinite) lifetime.
	ps.pause();
	EXPECT_TRUE(ps.isStopped());
	EXPECT_FALSE(ps.isPaused());
	// What tells paused from stopped is whether some of the emitter's life has been used, hence
	// the update between start and pause.
	ps.start();
	ps.update(0.1f);
	ps.pause();
	EXPECT_TRUE(ps.isPaused());
	EXPECT_FALSE(ps.isStopped());
	EXPECT_FALSE(ps.isActive());

	Particles timed(texture, 100);
	timed.setParticleLifetime(10);
	timed.setEmitterLifetime(0.5f);
	timed.setEmissionRate(10);
	// The step crosses the 0.5 s emitter lifetime, so the emitter stops by itself. What it emitted
	// before that lives on for 10 s.
	timed.update(0.6f);
	EXPECT_TRUE(timed.isStopped());
	EXPECT_FALSE(timed.isActive());
	uint32_t n = timed.getCount();
	EXPECT_GT(n, 0u);
	timed.update(0.1f);
	EXPECT_EQ(timed.getCount(), n) << "a stopped emitter emits nothing";

	// Clears the particles but does not restart the emitter, so the emit below adds nothing until
	// start() is called.
	timed.reset();
	EXPECT_EQ(timed.getCount(), 0u);

	// emit only while active
	timed.emit(3);
	EXPECT_EQ(timed.getCount(), 0u);
	timed.start();
	timed.emit(3);
	EXPECT_EQ(timed.getCount(), 3u);
}

TEST_F(ParticleSystemTest, SpeedDirectionAndSpread)
{
	Particles ps(texture, 100);
	ps.setParticleLifetime(10);
	ps.setSpeed(100, 200);
	ps.setDirection((float) M_PI / 2);
	// The spread is the full angle, half to each side: directions run from 45 to 135 degrees
	// around 90.
	ps.setSpread((float) M_PI / 2);
	ps.emit(50);
	for (const auto *p : ps.list())
	{
		float speed = p->velocity.getLength();
		float dir = std::atan2(p->velocity.y, p->velocity.x);
		EXPECT_GE(speed, 100.0f - 1e-3f);
		EXPECT_LE(speed, 200.0f + 1e-3f);
		EXPECT_GE(dir, (float) M_PI / 4 - 1e-5f);
		EXPECT_LE(dir, 3 * (float) M_PI / 4 + 1e-5f);
	}

	Particles straight(texture, 10);
	straight.setParticleLifetime(10);
	// Without a direction the particle flies along +x: 5 + 100 * 0.5 = 55.
	straight.setSpeed(100, 100);
	straight.setPosition(5, 5);
	straight.emit(1);
	straight.update(0.5f);
	const auto *p = straight.getFirstParticle();
	EXPECT_NEAR(p->position.x, 55.0f, 1e-4);
	EXPECT_NEAR(p->position.y, 5.0f, 1e-4);
}

TEST_F(ParticleSystemTest, AccelerationAndDamping)
{
	Particles ps(texture, 10);
	ps.setParticleLifetime(10);
	// The arguments are both minimums, then both maximums, which fixes the acceleration at (0,
	// 10).
	ps.setLinearAcceleration(0, 10, 0, 10);
	ps.emit(1);
	ps.update(1);
	EXPECT_NEAR(ps.getFirstParticle()->velocity.y, 10.0f, 1e-5);
	// 10 rather than the exact 5: the velocity is updated first, and the new value moves the
	// particle for the whole step.
	EXPECT_NEAR(ps.getFirstParticle()->position.y, 10.0f, 1e-5);

	Particles damped(texture, 10);
	damped.setParticleLifetime(10);
	damped.setSpeed(100, 100);
	damped.setLinearDamping(1, 1);
	damped.emit(1);
	damped.update(1);
	// Damping divides by 1 + damping * dt, so 100 / 2 = 50; an exponential decay would give about
	// 36.8.
	EXPECT_NEAR(damped.getFirstParticle()->velocity.x, 50.0f, 1e-4);
}

TEST_F(ParticleSystemTest, SizesAndColorsInterpolateOverLife)
{
	Particles ps(texture, 10);
	ps.setParticleLifetime(1);
	// The list is spread evenly over life. A quarter through is halfway from 1 to 3, so 2; three
	// quarters through is halfway from 3 to 2, so 2.5.
	ps.setSizes({ 1, 3, 2 });
	ps.setColor({ Colorf(255, 0, 0, 255), Colorf(0, 0, 255, 255) });
	ps.emit(1);
	EXPECT_EQ(ps.getFirstParticle()->size, 1.0f);

	ps.update(0.25f);
	const auto *p = ps.getFirstParticle();
	EXPECT_NEAR(p->size, 2.0f, 1e-5);
	// Colours are set in 0 to 255 but stored on particles in 0 to 1; getColor converts back, as
	// the 30 further down shows.
	EXPECT_NEAR(p->color.r, 0.75f, 1e-5);
	EXPECT_NEAR(p->color.b, 0.25f, 1e-5);

	ps.update(0.5f);
	EXPECT_NEAR(p->size, 2.5f, 1e-5);
	EXPECT_NEAR(p->color.r, 0.25f, 1e-5);

	// One size and one colour are kept all life long.
	Particles one(texture, 10);
	one.setParticleLifetime(1);
	one.setSize(4);
	one.setColor({ Colorf(10, 20, 30, 40) });
	one.emit(1);
	one.update(0.7f);
	EXPECT_EQ(one.getFirstParticle()->size, 4.0f);
	EXPECT_NEAR(one.getFirstParticle()->color.g, 20 / 255.0f, 1e-6);
	EXPECT_NEAR(one.getColor()[0].b, 30.0f, 1e-4);

	// Size variation keeps each particle within the list.
	Particles varied(texture, 100);
	varied.setParticleLifetime(1);
	varied.setSizes({ 1, 5 });
	// Full variation gives particles different sizes, but still between the smallest and largest
	// in the list.
	varied.setSizeVariation(1);
	varied.emit(50);
	varied.update(0.5f);
	for (const auto *q : varied.list())
	{
		EXPECT_GE(q->size, 1.0f);
		EXPECT_LE(q->size, 5.0f);
	}
}

TEST_F(ParticleSystemTest, AreaSpreadDistributions)
{
	const float dx = 10, dy = 4;
	for (auto dist : { ParticleSystem::DISTRIBUTION_UNIFORM, ParticleSystem::DISTRIBUTION_NORMAL,
	                   ParticleSystem::DISTRIBUTION_ELLIPSE })
	{
		Particles ps(texture, 2000);
		ps.setParticleLifetime(10);
		ps.setPosition(100, 50);
		ps.setAreaSpread(dist, dx, dy);
		ps.emit(2000);

		double sx = 0, sxx = 0, maxx = 0;
		for (const auto *p : ps.list())
		{
			// Measured from the emitter's position, which origin keeps without the random offset.
			float x = p->position.x - 100, y = p->position.y - 50;
			EXPECT_EQ(p->origin.x, 100.0f);
			sx += x;
			sxx += x * x;
			maxx = std::max(maxx, (double) std::fabs(x));
			if (dist == ParticleSystem::DISTRIBUTION_UNIFORM)
			{
				// The spread is a half-width: x reaches 10 to either side.
				EXPECT_LE(std::fabs(x), dx);
				EXPECT_LE(std::fabs(y), dy);
			}
			else if (dist == ParticleSystem::DISTRIBUTION_ELLIPSE)
				EXPECT_LE((x / dx) * (x / dx) + (y / dy) * (y / dy), 1.0f + 1e-4f);
		}
		// Standard deviation from the running sums, as the root of the mean square less the
		// squared mean.
		double mean = sx / 2000, sd = std::sqrt(sxx / 2000 - mean * mean);
		// With 2000 samples the mean of the widest case strays by about 10 / sqrt(2000) = 0.22, so
		// a tolerance of 1 leaves ample room.
		EXPECT_NEAR(mean, 0.0, 1.0) << dist;
		if (dist == ParticleSystem::DISTRIBUTION_UNIFORM)
			EXPECT_NEAR(sd, dx / std::sqrt(3.0), 0.5);
		else if (dist == ParticleSystem::DISTRIBUTION_NORMAL)
		{
			EXPECT_NEAR(sd, dx, 1.0);
			EXPECT_GT(maxx, dx) << "a normal spread has a tail";
		}
		else
			EXPECT_GT(maxx, dx * 0.9);
	}
}

TEST_F(ParticleSystemTest, RotationSpinAndRelativeRotation)
{
	Particles ps(texture, 10);
	ps.setParticleLifetime(10);
	ps.setSpeed(10, 10);
	ps.setDirection((float) M_PI / 2);
	ps.setRotation(0.5f, 0.5f);
	ps.setSpin(1, 1);
	ps.setRelativeRotation(true);
	ps.emit(1);
	const auto *p = ps.getFirstParticle();
	// With relative rotation the angle is the particle's own rotation plus its direction of
	// travel. The rotation field leaves the direction out, so one second of spin takes it from 0.5
	// to 1.5.
	EXPECT_NEAR(p->angle, 0.5f + (float) M_PI / 2, 1e-5);
	ps.update(1);
	EXPECT_NEAR(p->rotation, 1.5f, 1e-5);
	EXPECT_NEAR(p->angle, 1.5f + (float) M_PI / 2, 1e-5);

	ps.setRelativeRotation(false);
	ps.update(1);
	// With the option off, the angle is the bare rotation: 0.5 plus two seconds of spin.
	EXPECT_NEAR(p->angle, 2.5f, 1e-5);
}

TEST_F(ParticleSystemTest, InsertModesSetTheDrawOrder)
{
	Particles ps(texture, 10);
	ps.setParticleLifetime(10);

	ps.setPosition(1, 0);
	ps.emit(1);
	ps.setPosition(2, 0);
	ps.emit(1);
	auto l = ps.list();
	ASSERT_EQ(l.size(), 2u);
	EXPECT_EQ(l[0]->position.x, 1.0f) << "top: newest drawn last";

	ps.setInsertMode(ParticleSystem::INSERT_MODE_BOTTOM);
	ps.setPosition(3, 0);
	ps.emit(1);
	l = ps.list();
	EXPECT_EQ(l[0]->position.x, 3.0f) << "bottom: newest drawn first";

	Particles r(texture, 64);
	r.setParticleLifetime(10);
	r.setInsertMode(ParticleSystem::INSERT_MODE_RANDOM);
	// Random insertion into an empty list has no neighbour to pick. The top insert after it then
	// checks that the list's end was set properly.
	r.emit(1);
	l = r.list();
	ASSERT_EQ(l.size(), 1u);
	r.setInsertMode(ParticleSystem::INSERT_MODE_TOP);
	r.setPosition(7, 0);
	r.emit(1);
	l = r.list();
	ASSERT_EQ(l.size(), 2u);
	EXPECT_EQ(l[1]->position.x, 7.0f);

	// Random insertion keeps one list of every particle.
	r.setInsertMode(ParticleSystem::INSERT_MODE_RANDOM);
	// 2 + 62 fills the 64 slots exactly; a lost link would shorten the walk.
	r.emit(62);
	EXPECT_EQ(r.list().size(), 64u);
}

TEST_F(ParticleSystemTest, RemovingParticlesKeepsTheListWhole)
{
	Particles ps(texture, 100);
	ps.setInsertMode(ParticleSystem::INSERT_MODE_RANDOM);
	ps.setParticleLifetime(0.1f, 2.0f);
	// 40 per second living at most 2 s stays near 80, below the 100 slots. Random places and
	// lifetimes make removals hit the head, middle and end of the list.
	ps.setEmissionRate(40);
	for (int i = 0; i < 100; i++)
	{
		ps.update(0.05f);
		auto l = ps.list();
		ASSERT_EQ(l.size(), ps.getCount());
		// Walking next must match the count, and prev must mirror next, since removal relinks both
		// sides.
		for (size_t k = 1; k < l.size(); k++)
			ASSERT_EQ(l[k]->prev, l[k - 1]);
	}
}

TEST_F(ParticleSystemTest, MoveToSpreadsEmissionsAlongThePath)
{
	Particles ps(texture, 100);
	ps.setParticleLifetime(10);
	ps.setEmissionRate(10);
	// Sets the goal but keeps the old position until the update, which places emissions between
	// the two by their time in the step. setPosition, used below, jumps there without a trail.
	ps.moveTo(100, 0);
	ps.update(1);
	auto l = ps.list();
	ASSERT_EQ(l.size(), 9u);
	EXPECT_NEAR(l[0]->position.x, 0.0f, 1e-4) << "the first at the old position";
	for (size_t i = 1; i < l.size(); i++)
		EXPECT_GT(l[i]->position.x, l[i - 1]->position.x);
	EXPECT_LE(l.back()->position.x, 100.0f);

	Particles set(texture, 100);
	set.setParticleLifetime(10);
	set.setEmissionRate(10);
	set.setPosition(100, 0);
	set.update(1);
	for (const auto *p : set.list())
		EXPECT_EQ(p->position.x, 100.0f);
}

TEST_F(ParticleSystemTest, FewerQuadsThanAParticlesIndexNeverReadOutOfRange)
{
	Quad *quads[3];
	for (int i = 0; i < 3; i++)
		quads[i] = new Quad({ (double) i * 2, 0, 2, 4 }, 8, 4);

	Particles ps(texture, 10);
	ps.setParticleLifetime(1);
	ps.setQuads({ quads[0], quads[1], quads[2] });
	// Half the quad's width of 2, not half the texture's 8.
	EXPECT_FLOAT_EQ(ps.getOffset().x, 1.0f) << "offset follows the first quad";
	ps.emit(1);
	ps.update(0.9f);
	const auto *p = ps.getFirstParticle();
	// At 0.9 of its life with three quads, 0.9 * 3 = 2.7 gives index 2.
	EXPECT_EQ(p->quadIndex, 2);
	EXPECT_EQ(ps.getParticleVertices(p), quads[2]->getVertices());

	// The particle keeps index 2 until the next update, so the lookup has to bring it into the new
	// list's range, or use the texture's own vertices when the list is empty.
	ps.setQuads({ quads[0] });
	EXPECT_EQ(ps.getParticleVertices(p), quads[0]->getVertices());
	ps.setQuads();
	EXPECT_EQ(ps.getParticleVertices(p), texture->getVertices());

	for (Quad *q : quads)
		q->release();
}

TEST_F(ParticleSystemTest, BufferSizesAreCheckedBeforeAllocating)
{
	EXPECT_THROW(Particles(texture, 0), voze::Exception);
	EXPECT_THROW(Particles(texture, ParticleSystem::MAX_PARTICLES + 1), voze::Exception);

	Particles ps(texture, 10);
	ps.emit(3);
	try
	{
		// The error must come before the old buffer is given up, so that the size of 10 and the 3
		// particles survive.
		ps.setBufferSize(ParticleSystem::MAX_PARTICLES);
		FAIL() << "no error";
	}
	catch (const voze::Exception &e)
	{
		EXPECT_NE(std::string(e.what()).find("ParticleSystem is too large"), std::string::npos) << e.what();
	}
	// The old buffer is untouched.
	EXPECT_EQ(ps.getBufferSize(), 10u);
	EXPECT_EQ(ps.getCount(), 3u);

	ps.setBufferSize(20);
	EXPECT_EQ(ps.getBufferSize(), 20u);
	// A resize that succeeds starts with no particles.
	EXPECT_EQ(ps.getCount(), 0u);
}

TEST_F(ParticleSystemTest, CloneCopiesSettingsButNoParticles)
{
	Particles ps(texture, 10);
	ps.setEmissionRate(5);
	ps.setSpeed(3, 4);
	ps.setSizes({ 1, 2 });
	ps.setOffset(1, 2);
	ps.emit(4);
	ParticleSystem *c = ps.clone();
	EXPECT_EQ(c->getCount(), 0u);
	EXPECT_EQ(c->getBufferSize(), 10u);
	EXPECT_EQ(c->getEmissionRate(), 5.0f);
	float a, b;
	c->getSpeed(a, b);
	EXPECT_EQ(a, 3.0f);
	EXPECT_EQ(b, 4.0f);
	EXPECT_EQ(c->getSizes().size(), 2u);
	EXPECT_EQ(c->getOffset().y, 2.0f);
	// The clone was made with new, so the test owns a reference to it.
	c->release();
}

TEST_F(ParticleSystemTest, NonFiniteStepsAreIgnored)
{
	Particles ps(texture, 100);
	ps.setParticleLifetime(1);
	ps.setEmissionRate(10);
	ps.emit(2);
	// One NaN taken into a particle's life would stay there, and no comparison would then find it
	// expired.
	ps.update(NAN);
	ps.update(INFINITY);
	EXPECT_EQ(ps.getCount(), 2u);
	ps.update(2);
	// The first two die, 20 emissions fall due and the one at the very end waits. New particles do
	// not age within the step that emits them, or those from its first second would be gone.
	EXPECT_EQ(ps.getCount(), 19u);
}
