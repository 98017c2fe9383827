// Desktop stand-in for StoreKit: the catalogue and the store's answers come
// from the "store" section of the services configuration (or a message box
// in interactive mode); transactions and what the player owns are kept in
// store.sqlite of the state directory, where `voze-services store` can act
// as a parent answering an ask-to-buy, a refund or the end of a subscription.

#include "services/linux/Config.h"
#include "services/linux/PurchaseStore.h"
#include "services/linux/Script.h"
#include "services/linux/StandIns.h"
#include "services/ThreadQueue.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace voze
{
namespace services
{
namespace desktop
{

namespace
{

const char *const SIG_QUEUE = "-[ZStore paymentQueue:updatedTransactions:]";

std::string base64(const std::string &bytes)
{
	static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string out;
	size_t i = 0;
	for (; i + 2 < bytes.size(); i += 3)
	{
		unsigned v = ((unsigned char) bytes[i] << 16) | ((unsigned char) bytes[i + 1] << 8) | (unsigned char) bytes[i + 2];
		out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
	}
	if (i < bytes.size())
	{
		unsigned v = (unsigned char) bytes[i] << 16;
		if (i + 1 < bytes.size())
			v |= (unsigned char) bytes[i + 1] << 8;
		out += {table[v >> 18], table[(v >> 12) & 63], i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=', '='};
	}
	return out;
}

class StoreStandIn : public StoreService
{
public:
	StoreStandIn()
	{
		std::string problems;
		catalogue = readCatalogue(config().document, problems);
		// Without a catalogue every product exists, as a consumable, so a
		// game runs on the desktop before its catalogue is written.
		openCatalogue = configValue({"store", "products"}).is_null();
		for (const auto &entry : catalogue)
		{
			std::vector<Outcome> outcomes = readOutcomes(config().document, {"store", "products", entry.first.c_str(), "purchase"},
			                                             {"purchased", "cancelled", "failed", "deferred"}, problems);
			Outcome fallback;
			fallback.name = "purchased";
			purchases.emplace(entry.first, std::unique_ptr<Script>(new Script(std::move(outcomes), fallback)));
		}
		reportConfigProblems(problems);
		currency = configText({"store", "currency"}, "USD");
		if (currency.size() != 3)
		{
			reportConfigProblems("\"store.currency\" must be a code of three letters; using \"USD\"\n");
			currency = "USD";
		}
		pollMs = (int) configWhole({"store", "poll_interval_ms"}, 1, 60000, 100);
	}

	bool start(std::string &why) override
	{
		std::lock_guard<std::mutex> lock(startMutex);
		if (started)
			return true;
		if (!configFlag({"store", "available"}, true))
		{
			why = "the store is not available (\"store.available\" is false)";
			return false;
		}
		std::string dir;
		try
		{
			dir = stateDirectory();
		}
		catch (const std::exception &e)
		{
			why = e.what();
			return false;
		}
		// One running game per store: two would both see, and could both
		// credit, the same unfinished transactions.
		std::string lockPath = dir + "/store.lock";
		int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
		if (fd < 0)
		{
			why = format("cannot open %s: %s", lockPath.c_str(), strerror(errno));
			return false;
		}
		if (flock(fd, LOCK_EX | LOCK_NB) != 0)
		{
			char pid[32] = {};
			ssize_t n = pread(fd, pid, sizeof pid - 1, 0);
			why = format("another running game (process %s) uses the store in %s", n > 0 ? pid : "?", dir.c_str());
			close(fd);
			return false;
		}
		std::string pid = std::to_string(getpid());
		if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0)
		{
			// Only the message of a second game needs it.
		}

		std::promise<std::string> opened;
		std::string path = dir + "/" + PurchaseStore::fileName();
		queue->post([&] {
			try
			{
				db.reset(new PurchaseStore(path));
				refresh();
				opened.set_value(std::string());
			}
			catch (const std::exception &e)
			{
				db.reset();
				opened.set_value(e.what());
			}
		});
		why = opened.get_future().get();
		if (!why.empty())
		{
			close(fd);
			return false;
		}
		lockFd = fd;
		// A parent's answer, a refund or another device's change reaches a
		// running game through the store file.
		queue->setPeriodicTask(pollMs, [this] {
			try
			{
				if (db && db->changedExternally())
					refresh();
			}
			catch (const std::exception &e)
			{
				logLine(SIG_QUEUE, e.what());
			}
		});
		started = true;
		return true;
	}

	bool canMakePayments() override { return configFlag({"store", "can_make_payments"}, true); }

	void requestProducts(std::vector<std::string> ids,
	                     std::function<void(std::vector<StoreProduct>, std::vector<std::string>, std::optional<std::string>)> done)
		override
	{
		Outcome o = productRequests.next();
		std::string locale = platform().device().locale();
		Scheduler::shared().after(o.delay, [this, o, ids, locale, done] {
			if (o.name == "failed")
			{
				done({}, {}, o.text("message", "Cannot connect to iTunes Store"));
				return;
			}
			std::vector<StoreProduct> found;
			std::vector<std::string> unknown;
			for (const std::string &id : ids)
			{
				auto it = catalogue.find(id);
				CatalogueProduct c;
				if (it != catalogue.end())
					c = it->second;
				else if (openCatalogue)
				{
					c.id = id;
					c.title = id;
				}
				else
				{
					unknown.push_back(id);
					continue;
				}
				StoreProduct p;
				p.id = c.id;
				p.type = c.type;
				p.title = c.title;
				p.description = c.description;
				p.price = c.price;
				p.currency = currency;
				p.priceText = formatPrice(c.price, currency, locale);
				found.push_back(std::move(p));
			}
			done(std::move(found), std::move(unknown), std::nullopt);
		});
	}

	void purchase(StoreProduct product, int quantity, std::function<void(PurchaseResult)> done) override
	{
		if (!canMakePayments())
		{
			Scheduler::shared().after(Delay(), [done] {
				PurchaseResult r;
				r.outcome = PurchaseResult::FAILED;
				r.errorCode = 4;
				r.error = "Payments are not allowed on this device.";
				done(r);
			});
			return;
		}
		Outcome o;
		if (interactive())
		{
			// The payment sheet covers the game: the box holds the game loop, as the sheet does.
			static const char *const outcomes[] = {"cancelled", "failed", "deferred", "purchased"};
			std::string what = quantity > 1 ? format("%d \xC3\x97 %s", quantity, product.title.c_str()) : product.title;
			o.name = outcomes[ask("Confirm your in-app purchase",
			                      "Do you want to buy " + what + " for " + product.priceText + "?",
			                      {"Cancel", "Fail", "Ask to Buy", "Buy"}, 0)];
		}
		else
		{
			auto it = purchases.find(product.id);
			if (it != purchases.end())
				o = it->second->next();
			else
				o.name = "purchased";
		}
		auto c = catalogue.find(product.id);
		double duration = c != catalogue.end() ? c->second.subscriptionSeconds : CatalogueProduct().subscriptionSeconds;
		Scheduler::shared().after(o.delay, [this, o, product, quantity, duration, done] {
			PurchaseResult r;
			if (o.name == "cancelled")
			{
				r.outcome = PurchaseResult::CANCELLED;
				done(r);
				return;
			}
			if (o.name == "failed")
			{
				r.outcome = PurchaseResult::FAILED;
				r.errorCode = (int) o.whole("code", 0);
				r.error = o.text("message", "Cannot connect to iTunes Store");
				done(r);
				return;
			}
			bool deferred = o.name == "deferred";
			queue->post([this, o, product, quantity, duration, deferred, done] {
				PurchaseResult r;
				try
				{
					PurchaseStore::Row row = db->addPurchase(product.id, product.type, quantity,
					                                         deferred ? "deferred" : "purchased", unixTime(), duration);
					refresh();
					r.outcome = deferred ? PurchaseResult::DEFERRED : PurchaseResult::PURCHASED;
					r.transaction = toTransaction(row);
					if (deferred && o.has("answer"))
						scheduleAnswer(o, row.id);
				}
				catch (const std::exception &e)
				{
					// Nothing was recorded, so nothing was charged.
					r.outcome = PurchaseResult::FAILED;
					r.error = e.what();
				}
				done(r);
			});
		});
	}

	void restore(std::function<void(std::optional<std::string>)> done) override
	{
		Outcome o;
		if (interactive())
		{
			// The store asks the player to sign in before it restores, over
			// the game, as it does for a purchase.
			static const char *const outcomes[] = {"cancelled", "failed", "ok"};
			o.name = outcomes[ask("Restore purchases", "Sign in to the store to restore your purchases.",
			                      {"Cancel", "Fail", "Restore"}, 0)];
		}
		else
			o = restores.next();
		Scheduler::shared().after(o.delay, [this, o, done] {
			if (o.name == "cancelled")
			{
				done(std::string("The player cancelled the sign-in."));
				return;
			}
			if (o.name == "failed")
			{
				done(o.text("message", "Cannot connect to iTunes Store"));
				return;
			}
			queue->post([this, done] {
				try
				{
					db->restore(unixTime());
					refresh();
				}
				catch (const std::exception &e)
				{
					done(std::string(e.what()));
					return;
				}
				done(std::nullopt);
			});
		});
	}

	std::vector<StoreTransaction> transactions() override
	{
		std::lock_guard<std::mutex> lock(snapshotMutex);
		return pending;
	}

	FinishResult finish(const std::string &text) override
	{
		int64_t id = PurchaseStore::parseId(text);
		if (id == 0 || !started)
			return UNKNOWN;
		std::promise<FinishResult> result;
		queue->post([&] {
			try
			{
				PurchaseStore::FinishResult r = db->finish(id);
				if (r == PurchaseStore::FINISHED)
					refresh();
				result.set_value(r == PurchaseStore::FINISHED           ? FINISHED
				                 : r == PurchaseStore::ALREADY_FINISHED ? ALREADY_FINISHED
				                 : r == PurchaseStore::STILL_DEFERRED   ? STILL_DEFERRED
				                                                        : UNKNOWN);
			}
			catch (const std::exception &e)
			{
				// Left unfinished: it is listed again, never lost.
				logLine(SIG_QUEUE, std::string("cannot finish: ") + e.what());
				result.set_value(UNKNOWN);
			}
		});
		return result.get_future().get();
	}

	std::vector<StoreEntitlement> entitlements() override
	{
		double now = unixTime();
		std::lock_guard<std::mutex> lock(snapshotMutex);
		// One per product: a non-consumable's first purchase, a subscription's
		// period that ends last.
		std::vector<StoreEntitlement> out;
		for (const PurchaseStore::Row &r : owned)
		{
			if (r.type == "subscription" && r.expires <= now)
				continue;
			auto same = std::find_if(out.begin(), out.end(), [&](const StoreEntitlement &e) { return e.productId == r.productId; });
			if (same != out.end())
			{
				if (r.type == "subscription" && r.expires > same->expires)
					same->transactionId = PurchaseStore::textId(r.id), same->date = r.date, same->expires = r.expires;
				continue;
			}
			StoreEntitlement e;
			e.productId = r.productId;
			e.type = r.type;
			e.transactionId = PurchaseStore::textId(r.id);
			e.date = r.date;
			e.expires = r.expires;
			out.push_back(std::move(e));
		}
		return out;
	}

private:
	static StoreTransaction toTransaction(const PurchaseStore::Row &r)
	{
		StoreTransaction t;
		t.id = PurchaseStore::textId(r.id);
		t.productId = r.productId;
		t.quantity = r.quantity;
		t.state = r.state;
		t.date = r.date;
		t.expires = r.expires;
		if (r.originalId != 0)
			t.originalId = PurchaseStore::textId(r.originalId);
		t.error = r.error;
		// Unsigned: a server must accept only the device's receipts in production.
		nlohmann::json receipt = {{"environment", "desktop"}, {"transaction_id", t.id},   {"product_id", t.productId},
		                          {"quantity", t.quantity},    {"state", t.state},         {"purchase_date", t.date}};
		if (!t.originalId.empty())
			receipt["original_transaction_id"] = t.originalId;
		if (t.expires > 0)
			receipt["expires_date"] = t.expires;
		t.receipt = base64(receipt.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
		return t;
	}

	// On the queue: the lists the game reads, taken from the store.
	void refresh()
	{
		std::vector<PurchaseStore::Row> rows = db->unfinished();
		std::vector<PurchaseStore::Row> ownedNow = db->owned();
		std::vector<StoreTransaction> list;
		for (const PurchaseStore::Row &r : rows)
		{
			list.push_back(toTransaction(r));
			if (seen.insert(r.id).second)
				logLine(SIG_QUEUE, format("transaction %s %s %s", list.back().id.c_str(), r.productId.c_str(), r.state.c_str()));
		}
		std::lock_guard<std::mutex> lock(snapshotMutex);
		pending = std::move(list);
		owned = std::move(ownedNow);
	}

	// A scripted parent's answer to an ask-to-buy, after its delay.
	void scheduleAnswer(const Outcome &o, int64_t id)
	{
		bool approve = o.text("answer") != "declined";
		// Checked when the script was read: a delay that is not a whole
		// number from 0 to a day was reported and left out.
		Delay d;
		d.milliseconds = o.whole("answer_delay_ms", 0);
		d.frames = o.whole("answer_delay_frames", 0);
		Scheduler::shared().after(d, [this, id, approve] {
			queue->post([this, id, approve] {
				try
				{
					db->answerDeferred(PurchaseStore::textId(id), approve, unixTime());
					refresh();
				}
				catch (const std::exception &e)
				{
					logLine(SIG_QUEUE, e.what());
				}
			});
		});
	}

	std::map<std::string, CatalogueProduct> catalogue;
	bool openCatalogue = false;
	std::map<std::string, std::unique_ptr<Script>> purchases;
	Script productRequests = configuredScript({"store", "products_request"}, {"ok", "failed"}, "ok");
	Script restores = configuredScript({"store", "restore"}, {"ok", "failed"}, "ok");
	std::string currency = "USD";
	int pollMs = 100;

	std::mutex startMutex;
	std::atomic<bool> started{false};
	int lockFd = -1;
	// The store belongs to the queue's thread.
	std::unique_ptr<ThreadQueue> queue{new ThreadQueue()};
	std::unique_ptr<PurchaseStore> db;
	std::set<int64_t> seen;

	std::mutex snapshotMutex;
	std::vector<StoreTransaction> pending;
	std::vector<PurchaseStore::Row> owned;
};

} // anonymous namespace

std::unique_ptr<StoreService> newStoreStandIn()
{
	return std::unique_ptr<StoreService>(new StoreStandIn());
}

} // desktop
} // services
} // voze
