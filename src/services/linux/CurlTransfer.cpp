/*
 * Carries out HTTPS requests in the background and reports the outcome as an HTTP answer or as one
 * of the device's error numbers. start wraps a request in a heap-allocated Transfer and queues it
 * under the mutex; from then on the worker thread owns it. run gives it a libcurl handle, whose
 * callbacks fill in the result, and ends with finish, or with fail for a plain http URL. Both free
 * the Transfer before they call the completion. Between construction and join, other threads touch
 * the multi handle only through curl_multi_wakeup, so it needs no lock.
 */
#include "services/linux/CurlTransfer.h"

#include "common/config.h"
#include "common/Exception.h"
#include "services/Text.h"

#include <curl/curl.h>

#include <cstring>
#include <unistd.h>

namespace voze
{
namespace services
{
namespace desktop
{

// Debian's hashed directory of the system's certificate authorities.
static const char *const SYSTEM_CA_DIRECTORY = "/etc/ssl/certs";

// The device's URL loading error numbers.
enum : int
{
	URL_ERROR_UNKNOWN = -1,
	URL_ERROR_CANCELLED = -999,
	URL_ERROR_BAD_URL = -1000,
	URL_ERROR_TIMED_OUT = -1001,
	URL_ERROR_UNSUPPORTED_URL = -1002,
	URL_ERROR_CANNOT_FIND_HOST = -1003,
	URL_ERROR_CANNOT_CONNECT = -1004,
	URL_ERROR_CONNECTION_LOST = -1005,
	URL_ERROR_TOO_MANY_REDIRECTS = -1007,
	URL_ERROR_BAD_SERVER_RESPONSE = -1011,
	URL_ERROR_ZERO_BYTE_RESOURCE = -1014,
	URL_ERROR_INSECURE_HTTP = -1022,
	URL_ERROR_DATA_TOO_LONG = -1103,
	URL_ERROR_SECURE_CONNECTION_FAILED = -1200,
	URL_ERROR_UNTRUSTED_CERTIFICATE = -1202,
};

struct CurlTransfer::Transfer
{
	TransferRequest request;
	std::function<void(TransferResult &&)> done;
	TransferResult result;
	CURL *easy = nullptr;
	curl_slist *headerList = nullptr;
	// Copied from the settings because onBody, a free function, is handed only the Transfer.
	long long maxBody = 0;
	bool bodyTooLong = false;

	// The easy handle goes first, since libcurl keeps a pointer to the header list rather than a
	// copy. A handle that was added to the multi handle must already have been removed from it, as
	// finish does.
	~Transfer()
	{
		if (easy)
			curl_easy_cleanup(easy);
		curl_slist_free_all(headerList);
	}
};

// Returning fewer bytes than offered makes libcurl end the transfer with a general write error;
// bodyTooLong tells finish the real cause. With a limit of 100 and 90 bytes stored, a chunk of 20
// is refused, while one of 10 still fits.
static size_t onBody(char *data, size_t size, size_t count, void *user)
{
	auto *t = (CurlTransfer::Transfer *) user;
	size_t n = size * count;
	if ((long long) (t->result.body.size() + n) > t->maxBody)
	{
		t->bodyTooLong = true;
		return 0; // aborts the transfer
	}
	t->result.body.append(data, n);
	return n;
}


// libcurl passes one header line per call, including the blank line that ends the block, which has
// no colon and is skipped. Ignored lines must still return n, or the transfer would be aborted.
static size_t onHeader(char *data, size_t size, size_t count, void *user)
{
	auto *t = (CurlTransfer::Transfer *) user;
	size_t n = size * count;
	std::string line(data, n);
	// Each response of a redirect chain (and an interim 1xx answer) starts
	// with its status line; only the last response's headers are kept.
	if (line.compare(0, 5, "HTTP/") == 0)
	{
		t->result.headers.clear();
		return n;
	}
	size_t colon = line.find(':');
	if (colon == std::string::npos)
		return n;
	std::string name = trimmed(line.substr(0, colon), " \t\r\n");
	std::string value = trimmed(line.substr(colon + 1), " \t\r\n");
	if (name.empty())
		return n;
	// Repeated fields are joined the way the device's response joins them.
	for (auto &h : t->result.headers)
	{
		if (equalsIgnoreCase(h.first, name))
		{
			h.second += ", " + value;
			return n;
		}
	}
	t->result.headers.emplace_back(name, value);
	return n;
}

int CurlTransfer::urlErrorFor(int code)
{
	switch (code)
	{
	case CURLE_OK:
		return 0;
	case CURLE_UNSUPPORTED_PROTOCOL:
		return URL_ERROR_UNSUPPORTED_URL;
	case CURLE_URL_MALFORMAT:
		return URL_ERROR_BAD_URL;
	case CURLE_COULDNT_RESOLVE_HOST:
	case CURLE_COULDNT_RESOLVE_PROXY:
		return URL_ERROR_CANNOT_FIND_HOST;
	case CURLE_COULDNT_CONNECT:
		return URL_ERROR_CANNOT_CONNECT;
	case CURLE_OPERATION_TIMEDOUT:
		return URL_ERROR_TIMED_OUT;
	case CURLE_PEER_FAILED_VERIFICATION:
	case CURLE_SSL_CACERT_BADFILE:
	case CURLE_SSL_ISSUER_ERROR:
	case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
	case CURLE_SSL_INVALIDCERTSTATUS:
		return URL_ERROR_UNTRUSTED_CERTIFICATE;
	case CURLE_SSL_CONNECT_ERROR:
	case CURLE_SSL_CERTPROBLEM:
	case CURLE_SSL_CIPHER:
	case CURLE_SSL_ENGINE_NOTFOUND:
	case CURLE_SSL_ENGINE_SETFAILED:
	case CURLE_SSL_ENGINE_INITFAILED:
	case CURLE_SSL_CRL_BADFILE:
	case CURLE_SSL_SHUTDOWN_FAILED:
	case CURLE_USE_SSL_FAILED:
		return URL_ERROR_SECURE_CONNECTION_FAILED;
	case CURLE_TOO_MANY_REDIRECTS:
		return URL_ERROR_TOO_MANY_REDIRECTS;
	case CURLE_GOT_NOTHING:
		return URL_ERROR_ZERO_BYTE_RESOURCE;
	case CURLE_WEIRD_SERVER_REPLY:
	case CURLE_HTTP2:
	case CURLE_HTTP2_STREAM:
	case CURLE_BAD_CONTENT_ENCODING:
		return URL_ERROR_BAD_SERVER_RESPONSE;
	case CURLE_SEND_ERROR:
	case CURLE_RECV_ERROR:
	case CURLE_PARTIAL_FILE:
		return URL_ERROR_CONNECTION_LOST;
	case CURLE_FILESIZE_EXCEEDED:
		return URL_ERROR_DATA_TOO_LONG;
	case CURLE_ABORTED_BY_CALLBACK:
		return URL_ERROR_CANCELLED;
	// This also covers the out-of-memory and failed-init codes that run passes to finish when it
	// cannot set up a handle.
	default:
		return URL_ERROR_UNKNOWN;
	}
}

CurlTransfer::CurlTransfer(TransferSettings settings)
	: settings(std::move(settings))
{
	curl_global_init(CURL_GLOBAL_DEFAULT);
	multi = curl_multi_init();
	// The multi handle is also null when libcurl cannot be loaded; throwing here happens before
	// any thread exists.
	if (multi == nullptr)
		throw Exception("cannot start the URL transfer service");
	// Like the device's session: a few connections per host, the other
	// transfers wait their turn.
	curl_multi_setopt((CURLM *) multi, CURLMOPT_MAX_HOST_CONNECTIONS, 4L);
	// Started last, because run uses the multi handle at once.
	worker = std::thread([this] { run(); });
}

CurlTransfer::~CurlTransfer()
{
	{
		std::lock_guard<std::mutex> lock(mutex);
		stopping = true;
	}
	// Cuts short a poll that could otherwise hold up the join for as long as a second. The multi
	// handle may be cleaned up only after the join, since run works with it until then.
	curl_multi_wakeup((CURLM *) multi);
	if (worker.joinable())
		worker.join();
	curl_multi_cleanup((CURLM *) multi);
}

// The scheme of a URL in lower case ("" when it has none).
static std::string schemeOf(const std::string &url)
{
	size_t colon = url.find(':');
	if (colon == std::string::npos || colon == 0)
		return std::string();
	std::string scheme = url.substr(0, colon);
	for (char &c : scheme)
	{
		if (!isalnum((unsigned char) c) && c != '+' && c != '-' && c != '.')
			return std::string();
		c = (char) tolower((unsigned char) c);
	}
	return scheme;
}

int CurlTransfer::refusedProtocolError(const std::string &url, const char *redirect)
{
	if (schemeOf(url) != "https")
		return URL_ERROR_UNSUPPORTED_URL;
	if (redirect != nullptr && redirect[0] != '\0')
		return schemeOf(redirect) == "http" ? URL_ERROR_INSECURE_HTTP : URL_ERROR_UNSUPPORTED_URL;
	return URL_ERROR_BAD_SERVER_RESPONSE;
}

void CurlTransfer::start(TransferRequest request, std::function<void(TransferResult &&)> done)
{
	auto *t = new Transfer();
	t->request = std::move(request);
	t->done = std::move(done);
	t->maxBody = settings.maxBodyBytes;
	{
		std::lock_guard<std::mutex> lock(mutex);
		incoming.push_back(t);
	}
	// The wakeup follows the push, so the woken worker finds the transfer. If the worker is not
	// polling just then, its next poll returns at once.
	curl_multi_wakeup((CURLM *) multi);
}

// Completions run on the worker thread; one that throws must not stop it.
static void deliver(const std::function<void(TransferResult &&)> &done, TransferResult &&result)
{
	if (done)
		guarded("CurlTransfer", 0, [&] {
			done(std::move(result));
			return 0;
		});
}

void CurlTransfer::fail(Transfer *t, int urlError)
{
	auto done = std::move(t->done);
	delete t;
	TransferResult result;
	result.error = urlError;
	deliver(done, std::move(result));
}

void CurlTransfer::finish(Transfer *t, int curlCode)
{
	if (t->easy)
	{
		// Status and handle are dealt with while the easy handle still exists; deleting the
		// Transfer cleans it up, and by then it must have left the multi handle.
		long status = 0;
		curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
		t->result.status = status;
		curl_multi_remove_handle((CURLM *) multi, t->easy);
	}
	// A redirect that libcurl refused to follow: its answer is the last
	// one read, with its Location (an absolute URL, or it would have been
	// followed).
	const char *redirect = nullptr;
	if (t->result.status >= 300 && t->result.status < 400)
		for (const auto &h : t->result.headers)
			if (equalsIgnoreCase(h.first, "Location"))
				redirect = h.second.c_str();
	if (curlCode != CURLE_OK)
	{
		if (t->bodyTooLong)
			t->result.error = URL_ERROR_DATA_TOO_LONG;
		else if (curlCode == CURLE_UNSUPPORTED_PROTOCOL)
			t->result.error = refusedProtocolError(t->request.url, redirect);
		else
			t->result.error = urlErrorFor(curlCode);
		t->result.status = 0;
		t->result.headers.clear();
		t->result.body.clear();
	}
	// The callback and result are moved out so that the Transfer and its connection handle are
	// gone before foreign code runs.
	auto done = std::move(t->done);
	TransferResult result = std::move(t->result);
	delete t;
	deliver(done, std::move(result));
}

void CurlTransfer::run()
{
	CURLM *m = (CURLM *) multi;
	for (;;)
	{
		std::deque<Transfer *> batch;
		{
			std::lock_guard<std::mutex> lock(mutex);
			if (stopping)
				break;
			// Swapping keeps the lock short and leaves it free during completions, so a completion
			// may itself call start.
			batch.swap(incoming);
		}
		for (Transfer *t : batch)
		{
			if (schemeOf(t->request.url) == "http")
			{
				// What the device answers for plain http by default.
				fail(t, URL_ERROR_INSECURE_HTTP);
				continue;
			}
			t->easy = curl_easy_init();
			if (t->easy == nullptr)
			{
				finish(t, CURLE_OUT_OF_MEMORY);
				continue;
			}
			CURL *e = t->easy;
			// Lets the completion loop below find the Transfer that belongs to a finished handle.
			curl_easy_setopt(e, CURLOPT_PRIVATE, t);
			curl_easy_setopt(e, CURLOPT_URL, t->request.url.c_str());
			curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
			curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
			curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
			curl_easy_setopt(e, CURLOPT_MAXREDIRS, (long) settings.maxRedirects);
			curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
			curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
			if (!settings.caFile.empty())
			{
				// The extra authorities join the system's rather than replace them.
				curl_easy_setopt(e, CURLOPT_CAINFO, settings.caFile.c_str());
				if (access(SYSTEM_CA_DIRECTORY, R_OK) == 0)
					curl_easy_setopt(e, CURLOPT_CAPATH, SYSTEM_CA_DIRECTORY);
			}
			curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, (long) (settings.timeoutSeconds * 1000));
			curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, (long) (settings.connectTimeoutSeconds * 1000));
			// Keeps libcurl from using signals for timeouts, which would affect the whole process
			// from this worker thread.
			curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
			curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
			curl_easy_setopt(e, CURLOPT_USERAGENT, "voze/" VOZE_VERSION_STRING);
			curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
			curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
			curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
			curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
			for (const auto &h : t->request.headers)
			{
				// "Name;" sends a header with an empty value; "Name:" would drop it.
				std::string line = h.second.empty() ? h.first + ";" : h.first + ": " + h.second;
				// libcurl copies the text, so the local string may go. On failure it returns null
				// and the list built so far stays owned by the Transfer.
				curl_slist *next = curl_slist_append(t->headerList, line.c_str());
				if (next)
					t->headerList = next;
			}
			curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
			if (curl_multi_add_handle(m, e) != CURLM_OK)
			{
				// The handle never joined the multi handle, so it is freed and nulled here; finish
				// then skips the removal and the destructor does not free it twice.
				curl_easy_cleanup(e);
				t->easy = nullptr;
				finish(t, CURLE_FAILED_INIT);
			}
		}

		int running = 0;
		curl_multi_perform(m, &running);
		int queued = 0;
		while (CURLMsg *msg = curl_multi_info_read(m, &queued))
		{
			if (msg->msg != CURLMSG_DONE)
				continue;
			Transfer *t = nullptr;
			curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
			// Copied out first, because the message does not survive the removal of its handle in
			// finish.
			int code = msg->data.result;
			if (t)
				finish(t, code);
		}
		// Sleeps until there is socket activity, a libcurl timer is due, a wakeup arrives or a
		// second has passed.
		curl_multi_poll(m, nullptr, 0, 1000, nullptr);
	}
}

} // desktop
} // services
} // voze
