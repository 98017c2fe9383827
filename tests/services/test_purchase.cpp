// The desktop store's pieces that the end-to-end runs reach only in part:
// price formatting per locale and currency, the catalogue's refusals, and the
// purchase store's selectors (which purchase a refund, an approval or an
// expiry acts on).

#include "services/linux/PurchaseStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace voze::services::desktop;

namespace
{

const std::string NBSP = "\xC2\xA0";
const std::string EURO = "\xE2\x82\xAC";

// Including the process id keeps parallel runs apart, while the same name within one run gives the
// same path. A database left there is removed together with its -wal and -shm companions, since
// SQLite could otherwise apply an old log to the new file. An existing directory is fine, so
// mkdir's result is ignored.
std::string tempPath(const char *name)
{
	const char *tmp = getenv("VOZE_TEST_TMP");
	std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/purchase-test-" + std::to_string(getpid());
	mkdir(dir.c_str(), 0700);
	std::string path = dir + "/" + name;
	unlink(path.c_str());
	unlink((path + "-wal").c_str());
	unlink((path + "-shm").c_str());
	return path;
}

} // anonymous namespace

TEST(ServicesPurchase, PriceText)
{
	// The literals split as "\xC2\xA5" "120" because a hex escape would swallow the digits that
	// follow. Yen has no decimals, so 119.6 rounds to 120. The double nearest 0.995 lies just
	// below it, so plain binary rounding would give 0.99; the expected 1.00 needs rounding of the
	// decimal value.
	struct Case
	{
		double price;
		const char *currency;
		const char *locale;
		std::string expected;
	} cases[] = {
		{0.99, "USD", "en_US", "$0.99"},
		{0.99, "EUR", "fr_FR", "0,99" + NBSP + EURO},
		{1234.5, "EUR", "de_DE", "1.234,50" + NBSP + EURO},
		{1234567.891, "USD", "en_US", "$1,234,567.89"},
		{1234.5, "EUR", "fr_FR", "1" + NBSP + "234,50" + NBSP + EURO},
		{120, "JPY", "ja_JP", "\xC2\xA5" "120"},
		{119.6, "JPY", "en_US", "\xC2\xA5" "120"},
		{4.99, "CHF", "en_US", "CHF" + NBSP + "4.99"},
		{1, "XYZ", "en_US", "XYZ" + NBSP + "1.00"},
		{0.995, "GBP", "en_GB", "\xC2\xA3" "1.00"},
		{0, "USD", "", "$0.00"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(formatPrice(c.price, c.currency, c.locale), c.expected) << c.price << " " << c.currency << " " << c.locale;
}

TEST(ServicesPurchase, CatalogueRefusesMalformedProducts)
{
	// A malformed entry costs only itself: of the ten products here two survive, and the refusals
	// are collected as text instead of thrown.
	std::string problems;
	auto catalogue = readCatalogue(nlohmann::json::parse(R"({"store": {"products": {
		"ok": {"type": "subscription", "price": 2, "subscription_seconds": 5},
		"plain": {},
		"bad_type": {"type": "gift"},
		"bad_price": {"price": -1},
		"text_price": {"price": "1.99"},
		"bad_length": {"type": "subscription", "subscription_seconds": 0},
		"bad_title": {"title": 3},
		"a,b": {},
		"": {},
		"not_an_object": 5
	}}})"),
	                               problems);
	ASSERT_EQ(catalogue.size(), 2u) << problems;
	EXPECT_EQ(catalogue["ok"].type, "subscription");
	EXPECT_EQ(catalogue["ok"].subscriptionSeconds, 5);
	// An empty object is a valid product: it becomes a consumable, takes its own identifier as
	// title and costs 0.99.
	EXPECT_EQ(catalogue["plain"].type, "consumable");
	EXPECT_EQ(catalogue["plain"].title, "plain");
	EXPECT_EQ(catalogue["plain"].price, 0.99);
	// The product with the empty name is left out of this list because its prefix alone would
	// match any other message; the count of two covers it.
	for (const char *name : {"bad_type", "bad_price", "text_price", "bad_length", "bad_title", "a,b", "not_an_object"})
		EXPECT_NE(problems.find(std::string("store.products.") + name), std::string::npos) << name << "\n" << problems;

	// Cleared so that messages from the first catalogue cannot satisfy the search below.
	problems.clear();
	EXPECT_TRUE(readCatalogue(nlohmann::json::parse(R"({"store": {"products": []}})"), problems).empty());
	EXPECT_NE(problems.find("must be an object"), std::string::npos);
}

TEST(ServicesPurchase, IdentifiersRoundTrip)
{
	// The text form is the row number plus 10^15, which makes sixteen digits. Zero means refused,
	// so "1000000000000000", which would decode to 0, is refused too, as are other lengths, signs,
	// stray letters and numbers below the base.
	EXPECT_EQ(PurchaseStore::textId(1), "1000000000000001");
	EXPECT_EQ(PurchaseStore::parseId("1000000000000001"), 1);
	for (const char *bad : {"", "1", "1000000000000000", "0999999999999999", "100000000000000x", "10000000000000011", "-000000000000001"})
		EXPECT_EQ(PurchaseStore::parseId(bad), 0) << bad;
}

TEST(ServicesPurchase, SelectorsPickTheRightPurchase)
{
	std::string path = tempPath("select.sqlite");
	PurchaseStore s(path);
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);

	// Times are passed in and never read from a clock, so each expiry below can be worked out from
	// 1000.
	double now = 1000.0;
	auto a1 = s.addPurchase("ads", "non_consumable", 1, "purchased", now, 0);
	auto a2 = s.addPurchase("ads", "non_consumable", 1, "purchased", now + 1, 0);
	auto vip = s.addPurchase("vip", "subscription", 1, "purchased", now, 60);
	EXPECT_EQ(vip.expires, now + 60);
	auto d1 = s.addPurchase("coins", "consumable", 2, "deferred", now, 0);
	auto d2 = s.addPurchase("vip", "subscription", 1, "deferred", now, 30);

	// A refund by product takes the latest purchase; by identifier that one.
	auto r = s.refund("ads", now + 2);
	ASSERT_TRUE(r);
	EXPECT_EQ(r->originalId, a2.id);
	EXPECT_EQ(r->state, "revoked");
	r = s.refund(PurchaseStore::textId(a1.id), now + 3);
	ASSERT_TRUE(r);
	EXPECT_EQ(r->originalId, a1.id);
	EXPECT_FALSE(s.refund("ads", now + 4)) << "each purchase is refunded once";

	// Approval without a selector answers the oldest; a subscription runs
	// from the approval.
	auto ok = s.answerDeferred("", true, now + 10);
	// Both deferrals carry the same time, so the one added first counts as the oldest.
	ASSERT_TRUE(ok);
	EXPECT_EQ(ok->originalId, d1.id);
	EXPECT_EQ(ok->state, "purchased");
	EXPECT_EQ(ok->quantity, 2);
	auto sub = s.answerDeferred("vip", true, now + 20);
	ASSERT_TRUE(sub);
	EXPECT_EQ(sub->originalId, d2.id);
	// Approved at 1020 with a length of 30, the period ends at 1050; counted from the request it
	// would have ended at 1030.
	EXPECT_EQ(sub->expires, now + 50);
	EXPECT_FALSE(s.answerDeferred("", false, now + 21));
	EXPECT_EQ(s.finish(d1.id), PurchaseStore::ALREADY_FINISHED) << "an answered deferral leaves the list";

	// Restore: every active subscription and owned non-consumable (the two
	// non-consumables were refunded).
	auto restored = s.restore(now + 45);
	// At 1045 both subscriptions still run, until 1060 and 1050. The approved coins are consumable
	// and so are not restored.
	ASSERT_EQ(restored.size(), 2u);
	EXPECT_EQ(restored[0].originalId, vip.id);
	EXPECT_EQ(restored[1].originalId, sub->id);
	EXPECT_EQ(restored[1].expires, now + 50);
	EXPECT_EQ(restored[1].state, "restored");

	// Expire ends the latest active period first.
	auto ended = s.expire("vip", now + 46);
	ASSERT_TRUE(ended);
	// "Latest" goes by when the period began, not when it ends: this one ends at 1050, before the
	// other's 1060, yet it is ended first.
	EXPECT_EQ(ended->id, sub->id);
	ended = s.expire("vip", now + 46);
	ASSERT_TRUE(ended);
	EXPECT_EQ(ended->id, vip.id);
	// Untouched, the first subscription would still run at 1057, so the empty result shows that
	// the explicit expiry took effect.
	EXPECT_FALSE(s.expire("vip", now + 57));
	EXPECT_TRUE(s.restore(now + 58).empty());

	// A refund does not finish a purchase: this one was revoked above and still has to be finished
	// once.
	EXPECT_EQ(s.finish(a1.id), PurchaseStore::FINISHED);
	EXPECT_EQ(s.finish(a1.id), PurchaseStore::ALREADY_FINISHED);
	EXPECT_EQ(s.finish(999999), PurchaseStore::UNKNOWN);
	auto d3 = s.addPurchase("coins", "consumable", 1, "deferred", now, 0);
	EXPECT_EQ(s.finish(d3.id), PurchaseStore::STILL_DEFERRED);
}

TEST(ServicesPurchase, SecondConnectionSeesCommits)
{
	std::string path = tempPath("two.sqlite");
	PurchaseStore game(path);
	PurchaseStore tool(path);
	// Opening the second store on the same file must not count as a change. After a foreign commit
	// the first call returns true and takes the new state as its baseline, so the next returns
	// false.
	EXPECT_FALSE(game.changedExternally());
	tool.addPurchase("coins", "consumable", 1, "purchased", 1.0, 0);
	EXPECT_TRUE(game.changedExternally());
	EXPECT_FALSE(game.changedExternally());
	EXPECT_EQ(game.unfinished().size(), 1u);
}
