#pragma once

// In-app purchases (zstore_): the product list, purchases and restores as
// requests, and the transactions the store reports, which stay listed until
// the game finishes them, so a purchase is never lost between the store
// charging the player and the game crediting it.

#include "services/Platform.h"
#include "services/Request.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace voze
{
namespace services
{

class Store
{
public:
	static Store &shared();

	bool initService();
	bool canMakePayments();
	// `ids` is the game's comma-separated list, read during the call.
	int createProducts(const char *ids);
	int createPurchase(const char *id, int quantity);
	int createRestore();
	void finishTransaction(const char *id);

	// JSON arrays.
	std::string productsJson();
	std::string transactionsJson();
	std::string entitlementsJson();

	// Limits on what the game hands in: a product identifier is at most this
	// many bytes of UTF-8 without control characters, a list at most
	// MAX_LIST_BYTES, a quantity from 1 to MAX_QUANTITY (the device's own).
	static const size_t MAX_ID_BYTES = 255;
	static const size_t MAX_LIST_BYTES = 64 * 1024;
	static const int MAX_QUANTITY = 10;

	// Why `id` cannot be a product or transaction identifier ("" when it can).
	static std::string checkId(const std::string &id);

private:
	Store() = default;

	// A request failed at once, logged under `signature`.
	static int refuse(int type, int code, const std::string &message, const char *signature);

	std::atomic<bool> inited{false};
	std::mutex mutex;
	// The products known so far, in the order they first arrived, and the
	// identifiers the store did not know.
	std::map<std::string, StoreProduct> products;
	std::vector<std::string> productOrder;
	std::vector<std::string> unknownIds;
};

} // services
} // voze
