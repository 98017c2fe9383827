#pragma once

// The desktop stand-in for the device's URL session: libcurl's multi
// interface on one worker thread. HTTPS only (the device refuses plain http by
// default), certificates and host names always verified, redirects followed
// (to https only), one overall time limit.

#include "services/Platform.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace voze
{
namespace services
{
namespace desktop
{

struct TransferSettings
{
	std::string caFile; // extra trusted authorities ("" for the system's only)
	double timeoutSeconds = 60.0;
	double connectTimeoutSeconds = 30.0;
	long long maxBodyBytes = 64ll * 1024 * 1024;
	int maxRedirects = 16;
};

class CurlTransfer : public UrlTransfer
{
public:
	explicit CurlTransfer(TransferSettings settings);
	~CurlTransfer() override;

	void start(TransferRequest request, std::function<void(TransferResult &&)> done) override;

	// The device's URL error number for a libcurl result.
	static int urlErrorFor(int curlCode);

	// libcurl says "unsupported protocol" for three things the device tells
	// apart: a URL of another scheme (-1002), a redirect to plain http
	// (-1022; to another scheme -1002) and an https reply that is not HTTP
	// at all (-1011). `redirect` is where the refused redirect led, or null.
	static int refusedProtocolError(const std::string &url, const char *redirect);

	struct Transfer;

private:
	void run();
	void finish(Transfer *transfer, int curlCode);
	void fail(Transfer *transfer, int urlError);

	const TransferSettings settings;
	void *multi = nullptr;

	std::mutex mutex;
	std::deque<Transfer *> incoming;
	bool stopping = false;
	std::thread worker;
};

} // desktop
} // services
} // voze
