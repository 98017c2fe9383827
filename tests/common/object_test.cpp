/*
 * Pins down how engine objects are owned: an object starts with one reference for its creator and
 * deletes itself at zero, and a StrongRef either adds a reference or takes over an existing one.
 * Where destruction matters, the tests read a counter that Counted raises when built and lowers
 * when destroyed. The last test checks the type ancestry table.
 */
#include "testobjects.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace voze;
using vozetest::Counted;

TEST(Object, CountStartsAtOneAndDeletesAtZero)
{
	int live = 0;
	Counted *c = new Counted(&live);
	EXPECT_EQ(c->getReferenceCount(), 1);
	c->retain();
	EXPECT_EQ(c->getReferenceCount(), 2);
	c->release();
	EXPECT_EQ(live, 1);
	c->release();
	EXPECT_EQ(live, 0);
}

TEST(Object, CopyGetsFreshCount)
{
	Counted a;
	a.retain();
	Counted b(a);
	EXPECT_EQ(b.getReferenceCount(), 1);
	// Undoes only the retain above. One more release would reach zero and delete an object that
	// lives on the stack.
	a.release();
}

TEST(StrongRef, RetainsAndReleases)
{
	int live = 0;
	Counted *c = new Counted(&live);
	{
		StrongRef<Counted> r(c);
		EXPECT_EQ(c->getReferenceCount(), 2);
		StrongRef<Counted> copy(r);
		EXPECT_EQ(c->getReferenceCount(), 3);
		StrongRef<Counted> moved(std::move(copy));
		// A move hands the reference over, so the count stays at 3 and the source is left empty.
		EXPECT_EQ(c->getReferenceCount(), 3);
		EXPECT_EQ(copy.get(), nullptr);
	}
	// Leaving the scope drops the references of r and moved: 3 - 2 = 1.
	EXPECT_EQ(c->getReferenceCount(), 1);
	c->release();
	EXPECT_EQ(live, 0);
}

TEST(StrongRef, AcquireTakesOverTheCreatorsReference)
{
	int live = 0;
	{
		// Without ACQUIRE the count would be 2 here and the object would outlive the scope.
		StrongRef<Counted> r(new Counted(&live), StrongRef<Counted>::ACQUIRE);
		EXPECT_EQ(r->getReferenceCount(), 1);
	}
	EXPECT_EQ(live, 0);
}

TEST(StrongRef, SelfAssignmentKeepsTheObject)
{
	int live = 0;
	StrongRef<Counted> r(new Counted(&live), StrongRef<Counted>::ACQUIRE);
	// The only reference is r's own, so releasing before retaining would delete the object being
	// assigned.
	r.set(r.get());
	r = r;
	EXPECT_EQ(live, 1);
	EXPECT_EQ(r->getReferenceCount(), 1);
}

TEST(StrongRef, AssignReleasesTheOldObject)
{
	int live = 0;
	StrongRef<Counted> r(new Counted(&live), StrongRef<Counted>::ACQUIRE);
	// Both objects exist for a moment; the first goes when r lets go of it.
	r.set(new Counted(&live), StrongRef<Counted>::ACQUIRE);
	EXPECT_EQ(live, 1);
	r.set(nullptr);
	EXPECT_EQ(live, 0);
}

TEST(Object, CountsAreAtomicAcrossThreads)
{
	int live = 0;
	Counted *c = new Counted(&live);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back([c]() {
			// The creator's reference keeps the count above zero throughout, so no thread can
			// delete the object. A lost update would leave a count other than 1.
			for (int i = 0; i < 100000; i++)
			{
				c->retain();
				c->release();
			}
		});
	for (auto &t : threads)
		t.join();
	EXPECT_EQ(c->getReferenceCount(), 1);
	c->release();
	EXPECT_EQ(live, 0);
}

TEST(Types, AncestryFollowsTheTypeTable)
{
	struct Row
	{
		Type type, ancestor;
		bool is;
	};
	const Row rows[] = {
		{ FILESYSTEM_FILE_DATA_ID, DATA_ID, true },
		{ FILESYSTEM_FILE_DATA_ID, OBJECT_ID, true },
		{ FILESYSTEM_DROPPED_FILE_ID, FILESYSTEM_FILE_ID, true },
		{ GRAPHICS_IMAGE_ID, GRAPHICS_DRAWABLE_ID, true },
		{ GRAPHICS_CANVAS_ID, GRAPHICS_TEXTURE_ID, true },
		{ GRAPHICS_FONT_ID, GRAPHICS_TEXTURE_ID, false },
		{ GRAPHICS_TEXT_ID, GRAPHICS_DRAWABLE_ID, true },
		{ PHYSICS_CHAIN_SHAPE_ID, PHYSICS_SHAPE_ID, true },
		{ PHYSICS_MOTOR_JOINT_ID, PHYSICS_JOINT_ID, true },
		{ PHYSICS_BODY_ID, PHYSICS_JOINT_ID, false },
		{ VIDEO_VIDEO_STREAM_ID, STREAM_ID, true },
		{ MODULE_SOUND_ID, MODULE_ID, true },
		{ SOUND_SOUND_DATA_ID, DATA_ID, true },
		{ MATH_COMPRESSED_DATA_ID, DATA_ID, true },
		{ THREAD_CHANNEL_ID, OBJECT_ID, true },
		{ INVALID_ID, OBJECT_ID, false },
	};
	for (const Row &r : rows)
		EXPECT_EQ(typeFlags[r.type][r.ancestor], r.is) << r.type << " vs " << r.ancestor;
	// These ids shift when a type is inserted before them in the enum.
	EXPECT_EQ(TYPE_MAX_ENUM, 60);
	EXPECT_EQ(MODULE_FILESYSTEM_ID, 56);
	EXPECT_EQ(THREAD_THREAD_ID, 53);
	// One bit in the whole row, and the table above shows that it is not Object's.
	EXPECT_EQ(typeFlags[INVALID_ID].count(), 1u);
}
