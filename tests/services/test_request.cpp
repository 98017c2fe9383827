/*
 * Checks how a RequestManager numbers, reports and forgets its records. Pollers ask the manager by
 * number, while completing code holds a RequestPtr and finishes the record through decPending,
 * setDone or setError; the mark operations do the same for groups chosen by type or extra. Each
 * test builds its own manager, so numbering starts again at one and no state passes between tests.
 */
#include "services/Request.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace voze::services;

TEST(ServicesRequest, IdentifiersStartAtOneAndInterleaveAcrossFamilies)
{
	RequestManager m;
	EXPECT_EQ(m.create(REQUEST_AD_REWARDED)->getId(), 1);
	EXPECT_EQ(m.create(REQUEST_HTTPS)->getId(), 2);
	EXPECT_EQ(m.create(REQUEST_CLOUD_WRITE)->getId(), 3);
	// Removing the highest number is the telling case: a scheme of size plus one, or highest live
	// number plus one, would hand out 3 again.
	m.remove(3);
	// Never reused.
	EXPECT_EQ(m.create(REQUEST_CLOUD_SYNC)->getId(), 4);
}

TEST(ServicesRequest, StatusRules)
{
	RequestManager m;
	RequestPtr r = m.create(REQUEST_HTTPS);
	EXPECT_EQ(m.getStatus(0), STATUS_UNKNOWN);
	EXPECT_EQ(m.getStatus(99), STATUS_UNKNOWN);
	EXPECT_EQ(m.getStatus(r->getId()), STATUS_PENDING);

	// One decPending finishes a fresh record. The repeated polls show that reading a status does
	// not use it up.
	r->decPending();
	for (int poll = 0; poll < 3; poll++)
		EXPECT_EQ(m.getStatus(r->getId()), STATUS_DONE);
	// Never below zero.
	r->decPending();
	EXPECT_EQ(r->getPending(), 0);
	EXPECT_EQ(m.getStatus(r->getId()), STATUS_DONE);

	m.remove(r->getId());
	EXPECT_EQ(m.getStatus(r->getId()), STATUS_UNKNOWN);
	m.remove(r->getId()); // twice: no effect
	EXPECT_EQ(m.size(), 0u);
}

TEST(ServicesRequest, FailedRequestKeepsCodeAndMessage)
{
	RequestManager m;
	RequestPtr r = m.create(REQUEST_CLOUD_SYNC);
	r->setError(ERROR_CLOUD_STORE, "could not get default store");
	EXPECT_EQ(m.getStatus(r->getId()), ERROR_CLOUD_STORE);
	EXPECT_EQ(r->getErrorMessage(), "could not get default store");
	// A later setDone leaves the code: the request still reads failed.
	r->setDone();
	EXPECT_EQ(m.getStatus(r->getId()), ERROR_CLOUD_STORE);
}

TEST(ServicesRequest, CompletionAfterDeleteTouchesOnlyItsOwnRecord)
{
	RequestManager m;
	RequestPtr r = m.create(REQUEST_HTTPS);
	// The pointer held here keeps the record alive after the manager lets go of it, so the late
	// setError still has a target while the number stays unknown.
	m.remove(r->getId());
	r->setError(ERROR_HTTPS, "late");
	EXPECT_EQ(m.getStatus(r->getId()), STATUS_UNKNOWN);
	EXPECT_EQ(r->getStatus(), ERROR_HTTPS);
}

// Each row: records made (type, extra, pre-state), one mark operation, and the
// statuses expected afterwards.
struct MarkCase
{
	const char *name;
	std::function<void(RequestManager &)> mark;
	// Statuses after the mark for: rewarded pending, rewarded done,
	// rewarded failed (9501), interstitial pending, extra "a" pending.
	int expected[5];
};

TEST(ServicesRequest, MarkOperations)
{
	const MarkCase cases[] = {
		{"done by type", [](RequestManager &m) { m.markDoneByType(REQUEST_AD_REWARDED); },
		 {0, 0, 9501, 1, 1}},
		{"error by type overwrites finished", [](RequestManager &m) { m.markErrorByType(REQUEST_AD_REWARDED, 9702, "x"); },
		 {9702, 9702, 9702, 1, 1}},
		{"error by type only pending", [](RequestManager &m) { m.markPendingErrorByType(REQUEST_AD_REWARDED, 9702, "x"); },
		 {9702, 0, 9501, 1, 1}},
		{"done by extra", [](RequestManager &m) { m.markDoneByExtra("a"); },
		 {1, 0, 9501, 1, 0}},
		{"error by extra", [](RequestManager &m) { m.markErrorByExtra("a", 9101, "x"); },
		 {1, 0, 9501, 1, 9101}},
		{"extra matches nothing", [](RequestManager &m) { m.markDoneByExtra("zzz"); },
		 {1, 0, 9501, 1, 1}},
	};
	// In the row for pending errors by type, the three rewarded records start as 1, 0 and 9501.
	// Only the first becomes 9702; the finished and failed ones keep their values, and the last
	// two stay at 1 because their types differ.
	for (const MarkCase &c : cases)
	{
		SCOPED_TRACE(c.name);
		RequestManager m;
		RequestPtr pending = m.create(REQUEST_AD_REWARDED);
		RequestPtr done = m.create(REQUEST_AD_REWARDED);
		done->decPending();
		RequestPtr failed = m.create(REQUEST_AD_REWARDED);
		failed->setError(ERROR_AD_REWARDED, "failed");
		RequestPtr other = m.create(REQUEST_AD_INTERSTITIAL);
		// The one record made with an extra, so the operations by extra must change this one and
		// leave the four above alone.
		RequestPtr tagged = m.create(REQUEST_GAMECENTER_ACH_SYNC, "a");
		c.mark(m);
		RequestPtr all[] = {pending, done, failed, other, tagged};
		for (int i = 0; i < 5; i++)
			EXPECT_EQ(m.getStatus(all[i]->getId()), c.expected[i]) << "record " << i;
	}
}
