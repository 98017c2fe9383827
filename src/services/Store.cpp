#include "services/Store.h"

#include "common/config.h"
#include "services/Forward.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voze
{
namespace services
{

static const char *const SIG_INIT = "_Bool zstore_init_service()";
static const char *const SIG_PRODUCTS = "int zstore_create_request_products(const char *)";
static const char *const SIG_PRODUCTS_BLOCK = "int zstore_create_request_products(const char *)_block_invoke";
static const char *const SIG_PURCHASE = "int zstore_create_request_purchase(const char *, int)";
static const char *const SIG_PURCHASE_BLOCK = "int zstore_create_request_purchase(const char *, int)_block_invoke";
static const char *const SIG_RESTORE = "int zstore_create_request_restore()";
static const char *const SIG_RESTORE_BLOCK = "int zstore_create_request_restore()_block_invoke";
static const char *const SIG_FINISH = "void zstore_finish_transaction(const char *)";

static const char *const NOT_INITIALISED = "zstore_init_service has not been called (or found no store)";

namespace
{

// The length of the well-formed UTF-8 sequence of two to four bytes at `s`
// (no overlong forms, surrogates or values past U+10FFFF), or 0.
size_t utf8Sequence(const unsigned char *s, size_t n)
{
	unsigned char c = s[0];
	size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
	if (len == 0 || len > n)
		return 0;
	for (size_t k = 1; k < len; k++)
		if ((s[k] & 0xC0) != 0x80)
			return 0;
	if ((c == 0xE0 && s[1] < 0xA0) || (c == 0xED && s[1] >= 0xA0) || (c == 0xF0 && s[1] < 0x90) || (c == 0xF4 && s[1] >= 0x90))
		return 0;
	return len;
}

// Appends `text` as a JSON string. Bytes that are not UTF-8 become U+FFFD,
// so the result is always valid JSON whatever the store or the game handed in.
void appendJsonString(std::string &out, const std::string &text)
{
	out += '"';
	const unsigned char *s = (const unsigned char *) text.data();
	size_t n = text.size();
	for (size_t i = 0; i < n;)
	{
		unsigned char c = s[i];
		if (c == '"' || c == '\\')
		{
			out += '\\';
			out += (char) c;
			i++;
		}
		else if (c < 0x20)
		{
			static const char *const names[] = {"\\b", "\\t", "\\n", nullptr, "\\f", "\\r"};
			const char *name = c >= 8 && c <= 13 ? names[c - 8] : nullptr;
			out += name ? std::string(name) : format("\\u%04x", c);
			i++;
		}
		else if (c < 0x80)
		{
			out += (char) c;
			i++;
		}
		else
		{
			size_t len = utf8Sequence(s + i, n - i);
			bool ok = len > 0;
			if (ok)
			{
				out.append((const char *) s + i, len);
				i += len;
			}
			else
			{
				out += "\xEF\xBF\xBD";
				i++;
			}
		}
	}
	out += '"';
}

void appendNumber(std::string &out, double value)
{
	out += std::isfinite(value) ? format("%.15g", value) : std::string("0");
}

// Writes an object field by field ({"a":1,"b":"x"}) as the next element of
// the array being built in `out`, which starts with "[".
class JsonObject
{
public:
	explicit JsonObject(std::string &out)
		: out(out)
	{
		out += out.back() == '[' ? "{" : ",{";
	}
	~JsonObject() { out += '}'; }

	JsonObject &text(const char *key, const std::string &value)
	{
		name(key);
		appendJsonString(out, value);
		return *this;
	}
	JsonObject &number(const char *key, double value)
	{
		name(key);
		appendNumber(out, value);
		return *this;
	}
	JsonObject &boolean(const char *key, bool value)
	{
		name(key);
		out += value ? "true" : "false";
		return *this;
	}

private:
	void name(const char *key)
	{
		if (!first)
			out += ',';
		first = false;
		appendJsonString(out, key);
		out += ':';
	}
	std::string &out;
	bool first = true;
};

bool isUtf8(const std::string &text)
{
	const unsigned char *s = (const unsigned char *) text.data();
	for (size_t i = 0; i < text.size();)
	{
		size_t len = s[i] < 0x80 ? 1 : utf8Sequence(s + i, text.size() - i);
		if (len == 0)
			return false;
		i += len;
	}
	return true;
}

} // anonymous namespace

Store &Store::shared()
{
	static Store *instance = new Store();
	return *instance;
}

std::string Store::checkId(const std::string &id)
{
	if (id.empty())
		return "the identifier is empty";
	if (id.size() > MAX_ID_BYTES)
		return format("the identifier is longer than %zu bytes", MAX_ID_BYTES);
	for (unsigned char c : id)
		if (c < 0x20 || c == 0x7F || c == ',')
			return "the identifier holds a control character or a comma";
	if (!isUtf8(id))
		return "the identifier is not UTF-8";
	return std::string();
}

int Store::refuse(int type, int code, const std::string &message, const char *signature)
{
	logLine(signature, message);
	RequestPtr request = RequestManager::shared().create(type);
	request->setError(code, message);
	return request->getId();
}

bool Store::initService()
{
	static std::mutex initMutex;
	std::lock_guard<std::mutex> lock(initMutex);
	if (inited.load())
	{
		logLine(SIG_INIT, "zstore_init_service, already initialised. skipping");
		return true;
	}
	captureGameIdentity();
	std::string why;
	if (!platform().store().start(why))
	{
		logLine(SIG_INIT, "zstore_init_service, purchases are not possible: " + why);
		return false;
	}
	inited.store(true);
	logLine(SIG_INIT, format("zstore_init_service, observing the payment queue (%zu unfinished transactions)",
	                         platform().store().transactions().size()));
	return true;
}

bool Store::canMakePayments()
{
	return platform().store().canMakePayments();
}

int Store::createProducts(const char *idsText)
{
	if (!inited.load())
		return refuse(REQUEST_STORE_PRODUCTS, ERROR_STORE_NOT_INITIALISED, NOT_INITIALISED, SIG_PRODUCTS);
	// Bounded: a huge text is refused without reading all of it.
	size_t length = strnlen(idsText, MAX_LIST_BYTES + 1);
	if (length > MAX_LIST_BYTES)
		return refuse(REQUEST_STORE_PRODUCTS, ERROR_STORE_INVALID_ARGUMENT,
		              format("Invalid product list: longer than %zu bytes", MAX_LIST_BYTES), SIG_PRODUCTS);
	std::vector<std::string> ids;
	for (std::string id : splitList(idsText))
	{
		// "a, b" names "b": spaces around items are not part of identifiers.
		size_t b = id.find_first_not_of(' '), e = id.find_last_not_of(' ');
		id = b == std::string::npos ? std::string() : id.substr(b, e - b + 1);
		if (id.empty())
			continue;
		std::string why = checkId(id);
		if (!why.empty())
			return refuse(REQUEST_STORE_PRODUCTS, ERROR_STORE_INVALID_ARGUMENT, "Invalid product list: " + why, SIG_PRODUCTS);
		ids.push_back(id);
	}
	if (ids.empty())
		return refuse(REQUEST_STORE_PRODUCTS, ERROR_STORE_INVALID_ARGUMENT, "Invalid product list: no product identifiers",
		              SIG_PRODUCTS);

	logLine(SIG_PRODUCTS, format("requesting %zu products", ids.size()));
	RequestPtr request = RequestManager::shared().create(REQUEST_STORE_PRODUCTS);
	platform().store().requestProducts(ids, [this, request](std::vector<StoreProduct> found, std::vector<std::string> unknown,
	                                                         std::optional<std::string> error) {
		if (error)
		{
			std::string message = "Products request failed: " + *error;
			logLine(SIG_PRODUCTS_BLOCK, message);
			request->setError(ERROR_STORE_PRODUCTS, message);
			return;
		}
		{
			std::lock_guard<std::mutex> lock(mutex);
			for (StoreProduct &p : found)
			{
				if (products.find(p.id) == products.end())
					productOrder.push_back(p.id);
				unknownIds.erase(std::remove(unknownIds.begin(), unknownIds.end(), p.id), unknownIds.end());
				products[p.id] = std::move(p);
			}
			for (const std::string &id : unknown)
				if (products.find(id) == products.end() &&
				    std::find(unknownIds.begin(), unknownIds.end(), id) == unknownIds.end())
					unknownIds.push_back(id);
		}
		logLine(SIG_PRODUCTS_BLOCK, format("%zu products, %zu unknown identifiers", found.size(), unknown.size()));
		// The list is complete before the request reads done.
		request->setDone();
	});
	return request->getId();
}

int Store::createPurchase(const char *idText, int quantity)
{
	if (!inited.load())
		return refuse(REQUEST_STORE_PURCHASE, ERROR_STORE_NOT_INITIALISED, NOT_INITIALISED, SIG_PURCHASE);
	size_t length = strnlen(idText, MAX_ID_BYTES + 1);
	std::string id(idText, length);
	std::string why = checkId(id);
	if (!why.empty())
		return refuse(REQUEST_STORE_PURCHASE, ERROR_STORE_INVALID_ARGUMENT, "Invalid product: " + why, SIG_PURCHASE);
	if (quantity < 1 || quantity > MAX_QUANTITY)
		return refuse(REQUEST_STORE_PURCHASE, ERROR_STORE_INVALID_ARGUMENT,
		              format("Invalid quantity %d: from 1 to %d", quantity, MAX_QUANTITY), SIG_PURCHASE);
	StoreProduct product;
	{
		std::lock_guard<std::mutex> lock(mutex);
		auto it = products.find(id);
		if (it == products.end())
			return refuse(REQUEST_STORE_PURCHASE, ERROR_STORE_UNKNOWN_PRODUCT,
			              "Unknown product " + id + ": request it with zstore_create_request_products first", SIG_PURCHASE);
		product = it->second;
	}
	if (product.type != "consumable" && quantity != 1)
		return refuse(REQUEST_STORE_PURCHASE, ERROR_STORE_INVALID_ARGUMENT,
		              format("Invalid quantity %d: a %s is bought one at a time", quantity, product.type.c_str()),
		              SIG_PURCHASE);

	logLine(SIG_PURCHASE, format("purchase %s x%d", id.c_str(), quantity));
	RequestPtr request = RequestManager::shared().create(REQUEST_STORE_PURCHASE);
	platform().store().purchase(product, quantity, [request, id](PurchaseResult result) {
		switch (result.outcome)
		{
		case PurchaseResult::PURCHASED:
		case PurchaseResult::DEFERRED:
			logLine(SIG_PURCHASE_BLOCK, format("%s: transaction %s %s", id.c_str(), result.transaction.id.c_str(),
			                                   result.outcome == PurchaseResult::PURCHASED ? "purchased" : "deferred"));
			// The transaction is listed before the request reads done.
			request->setDone();
			break;
		case PurchaseResult::CANCELLED:
			logLine(SIG_PURCHASE_BLOCK, id + ": cancelled by the player");
			request->setError(ERROR_STORE_CANCELLED, "Purchase cancelled by the player");
			break;
		case PurchaseResult::FAILED:
		{
			std::string message = format("Purchase failed: %s (code %d)", result.error.c_str(), result.errorCode);
			logLine(SIG_PURCHASE_BLOCK, id + ": " + message);
			request->setError(ERROR_STORE_PURCHASE, message);
			break;
		}
		}
	});
	return request->getId();
}

int Store::createRestore()
{
	if (!inited.load())
		return refuse(REQUEST_STORE_RESTORE, ERROR_STORE_NOT_INITIALISED, NOT_INITIALISED, SIG_RESTORE);
	logLine(SIG_RESTORE, "restoring completed transactions");
	RequestPtr request = RequestManager::shared().create(REQUEST_STORE_RESTORE);
	platform().store().restore([request](std::optional<std::string> error) {
		if (error)
		{
			std::string message = "Restore failed: " + *error;
			logLine(SIG_RESTORE_BLOCK, message);
			request->setError(ERROR_STORE_RESTORE, message);
			return;
		}
		logLine(SIG_RESTORE_BLOCK, "restore finished");
		request->setDone();
	});
	return request->getId();
}

void Store::finishTransaction(const char *idText)
{
	if (!inited.load())
	{
		logLine(SIG_FINISH, NOT_INITIALISED);
		return;
	}
	size_t length = strnlen(idText, MAX_ID_BYTES + 1);
	std::string id(idText, length);
	std::string why = checkId(id);
	if (!why.empty())
	{
		logLine(SIG_FINISH, "not a transaction identifier: " + why);
		return;
	}
	switch (platform().store().finish(id))
	{
	case StoreService::FINISHED:
		logLine(SIG_FINISH, "finished transaction " + id);
		break;
	case StoreService::ALREADY_FINISHED:
		logLine(SIG_FINISH, "transaction " + id + " was already finished");
		break;
	case StoreService::UNKNOWN:
		logLine(SIG_FINISH, "no transaction " + id);
		break;
	case StoreService::STILL_DEFERRED:
		logLine(SIG_FINISH, "transaction " + id + " waits for a parent's answer; it is finished by the new transaction that answer brings");
		break;
	}
}

std::string Store::productsJson()
{
	std::lock_guard<std::mutex> lock(mutex);
	std::string out = "[";
	for (const std::string &id : productOrder)
	{
		const StoreProduct &p = products[id];
		JsonObject(out)
			.text("id", p.id)
			.text("type", p.type)
			.text("title", p.title)
			.text("description", p.description)
			.number("price", p.price)
			.text("price_text", p.priceText)
			.text("currency", p.currency);
	}
	// Identifiers the store does not know come after, marked, so one list
	// tells the game what it may sell and which identifiers to fix.
	for (const std::string &id : unknownIds)
	{
		JsonObject(out).text("id", id).boolean("unknown", true);
	}
	return out + "]";
}

std::string Store::transactionsJson()
{
	std::string out = "[";
	if (!inited.load())
		return out + "]";
	for (const StoreTransaction &t : platform().store().transactions())
	{
		JsonObject o(out);
		o.text("id", t.id).text("product_id", t.productId).number("quantity", t.quantity).text("state", t.state).number(
			"date", t.date);
		if (t.expires > 0)
			o.number("expires", t.expires);
		if (!t.originalId.empty())
			o.text("original_id", t.originalId);
		if (!t.error.empty())
			o.text("error", t.error);
		o.text("receipt", t.receipt);
	}
	return out + "]";
}

std::string Store::entitlementsJson()
{
	std::string out = "[";
	if (!inited.load())
		return out + "]";
	for (const StoreEntitlement &e : platform().store().entitlements())
	{
		JsonObject o(out);
		o.text("product_id", e.productId).text("type", e.type).text("transaction_id", e.transactionId).number("date", e.date);
		if (e.expires > 0)
			o.number("expires", e.expires);
	}
	return out + "]";
}

} // services
} // voze

using namespace voze::services;

// Returned text stays valid until the next call of the same function on the
// same thread (so at least until control returns to the event loop).
static const char *keep(std::string &slot, std::string text)
{
	slot = std::move(text);
	return slot.c_str();
}

VOZE_EXPORT bool zstore_init_service(void)
{
	return guarded(SIG_INIT, false, [] { return Store::shared().initService(); });
}

VOZE_EXPORT bool zstore_can_make_payments(void)
{
	return guarded("_Bool zstore_can_make_payments()", false, [] { return Store::shared().canMakePayments(); });
}

VOZE_EXPORT int zstore_create_request_products(const char *ids)
{
	if (ids == nullptr)
		return -1;
	return guarded(SIG_PRODUCTS, -1, [&] { return Store::shared().createProducts(ids); });
}

VOZE_EXPORT const char *zstore_get_products(void)
{
	static thread_local std::string text;
	return guarded("const char *zstore_get_products()", "[]", [&] { return keep(text, Store::shared().productsJson()); });
}

VOZE_EXPORT int zstore_create_request_purchase(const char *id, int quantity)
{
	if (id == nullptr)
		return -1;
	return guarded(SIG_PURCHASE, -1, [&] { return Store::shared().createPurchase(id, quantity); });
}

VOZE_EXPORT int zstore_create_request_restore(void)
{
	return guarded(SIG_RESTORE, -1, [] { return Store::shared().createRestore(); });
}

VOZE_EXPORT const char *zstore_get_transactions(void)
{
	static thread_local std::string text;
	return guarded("const char *zstore_get_transactions()", "[]",
	               [&] { return keep(text, Store::shared().transactionsJson()); });
}

VOZE_EXPORT void zstore_finish_transaction(const char *transactionId)
{
	if (transactionId == nullptr)
		return;
	guarded(SIG_FINISH, 0, [&] {
		Store::shared().finishTransaction(transactionId);
		return 0;
	});
}

VOZE_EXPORT const char *zstore_get_entitlements(void)
{
	static thread_local std::string text;
	return guarded("const char *zstore_get_entitlements()", "[]",
	               [&] { return keep(text, Store::shared().entitlementsJson()); });
}

VOZE_EXPORT int zstore_get_request_status(int id)
{
	return forwardStatus("int zstore_get_request_status(int)", id);
}

VOZE_EXPORT void zstore_delete_request(int id)
{
	forwardDelete("void zstore_delete_request(int)", id);
}
