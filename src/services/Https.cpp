/*
 * Runs HTTPS GETs for the game and keeps each response under its request's id. The game calls init
 * first, creates a request, polls its status, reads code, headers and body, and then deletes them.
 * A completion runs on the transfer's thread, so one mutex guards the response map and the started
 * flag. A failed transfer stores no response; its error goes to the request and the log.
 */
#include "services/Https.h"

#include "common/config.h"

#include <cstdint>

namespace voze
{
namespace services
{

static const char *const SIG_CREATE = "int zhttps_create_request_https(const char *, const char *, const char *)";
static const char *const SIG_CREATE_BLOCK = "int zhttps_create_request_https(const char *, const char *, const char *)_block_invoke";

Https &Https::shared()
{
	static Https *instance = new Https();
	return *instance;
}

bool Https::init()
{
	RequestManager::shared();
	// Declared before the lock, so it is destroyed after the unlock and old bodies are freed
	// without holding up other threads. Starting again thus forgets the responses stored so far.
	std::unordered_map<int, std::shared_ptr<const Response>> dropped;
	std::lock_guard<std::mutex> lock(mutex);
	dropped.swap(responses);
	started = true;
	return true;
}

int Https::create(const std::string &url, const char *headerText)
{
	// The transfer service first: when it cannot start, no request is left
	// pending for ever.
	UrlTransfer &service = platform().transfer();
	TransferRequest transfer;
	transfer.url = url;
	transfer.headers = parseHeaderText(headerText);
	// Created after the header text is parsed, so an exception there leaves no pending request
	// either.
	RequestPtr request = RequestManager::shared().create(REQUEST_HTTPS);
	service.start(std::move(transfer), [this, request, url](TransferResult &&result) {
		if (result.error != 0)
		{
			// The request's error keeps the full URL, while the log line gets the one from
			// redactUrl.
			request->setError(ERROR_HTTPS, format("code:%i url:%s", result.error, url.c_str()));
			logLine(SIG_CREATE_BLOCK, format("HTTPS error: code:%i url:%s", result.error, redactUrl(url).c_str()));
			return;
		}
		auto response = std::make_shared<Response>();
		response->status = result.status;
		response->headers = std::move(result.headers);
		response->body = std::move(result.body);
		{
			std::lock_guard<std::mutex> lock(mutex);
			// Without init the response is dropped but the request still completes, and its
			// response code then reads -1.
			if (started)
				responses[request->getId()] = std::move(response);
		}
		// Stored before done: a poll that reads 0 finds the response.
		request->decPending();
	});
	return request->getId();
}

std::shared_ptr<const Https::Response> Https::response(int id)
{
	std::lock_guard<std::mutex> lock(mutex);
	auto it = responses.find(id);
	// The caller shares ownership, so a delete in the meantime removes only the map entry and the
	// response lives until the caller lets go.
	return it == responses.end() ? nullptr : it->second;
}

void Https::deleteResponse(int id)
{
	// Outlives the lock, as in init, so a large body is freed after the unlock.
	std::shared_ptr<const Response> dropped;
	std::lock_guard<std::mutex> lock(mutex);
	auto it = responses.find(id);
	if (it == responses.end())
		return;
	dropped = std::move(it->second);
	responses.erase(it);
}

} // services
} // voze

using namespace voze::services;

VOZE_EXPORT bool zhttps_init_service(void)
{
	return guarded("_Bool zhttps_init_service()", true, [] { return Https::shared().init(); });
}

// The first argument is accepted and not read: every request is a GET.
VOZE_EXPORT int zhttps_create_request_https(const char *, const char *url, const char *headers)
{
	if (url == nullptr || headers == nullptr)
		return -1;
	return guarded(SIG_CREATE, -1, [&] { return Https::shared().create(url, headers); });
}

VOZE_EXPORT int zhttps_get_request_status(int id)
{
	return guarded("int zhttps_get_request_status(int)", -1, [&] { return RequestManager::shared().getStatus(id); });
}

VOZE_EXPORT int zhttps_get_https_response_code(int id)
{
	return guarded("int zhttps_get_https_response_code(int)", -1, [&] {
		auto response = Https::shared().response(id);
		return response ? (int) response->status : -1;
	});
}

VOZE_EXPORT const char *zhttps_get_https_response_headers(int id)
{
	// Returned text stays valid until the next call on this thread.
	static thread_local std::string text;
	// Cleared first, so an id without a response gives empty text and not the previous call's
	// headers.
	text.clear();
	return guarded("const char *zhttps_get_https_response_headers(int)", "", [&] {
		auto response = Https::shared().response(id);
		if (response)
			text = formatHeaders(response->headers);
		return text.c_str();
	});
}

VOZE_EXPORT const char *zhttps_get_https_response_data(int id, uint64_t *length)
{
	return guarded("const char *zhttps_get_https_response_data(int, uint64_t *)", "", [&] {
		// The body lives in the stored response, which stays until the game
		// deletes it.
		auto response = Https::shared().response(id);
		// The body may hold zero bytes, so the game needs this length to find its end; an unknown
		// id gives 0.
		if (length != nullptr)
			*length = response ? (uint64_t) response->body.size() : 0;
		return response ? response->body.data() : "";
	});
}

VOZE_EXPORT void zhttps_delete_https_response(int id)
{
	guarded("void zhttps_delete_https_response(int)", 0, [&] {
		Https::shared().deleteResponse(id);
		return 0;
	});
}

VOZE_EXPORT void zhttps_delete_request(int id)
{
	guarded("void zhttps_delete_request(int)", 0, [&] {
		RequestManager::shared().remove(id);
		Https::shared().deleteResponse(id);
		return 0;
	});
}
