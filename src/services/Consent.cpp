/*
 * Lets the game refresh the consent decision and show the consent forms through C functions that
 * lead to one shared Consent object. The three create methods share `request`, which makes a
 * request, starts the platform's consent service and returns the id; the service's completion
 * later marks that request done or failed. initService only sets a flag, which gates the status,
 * the reset and the test settings but not the create methods. Test settings are kept under the
 * mutex and go out with the next sync.
 */
#include "services/Consent.h"

#include "common/config.h"
#include "services/Forward.h"

namespace voze
{
namespace services
{

static const char *const SIG_PARAM = "void zgump_set_service_param(const char *, const char *)";
static const char *const SIG_INIT = "_Bool zgump_init_service()";
static const char *const SIG_SYNC = "int zgump_create_request_sync_consent_status()_block_invoke";
static const char *const SIG_FORM = "int zgump_create_request_show_consent_form()";
static const char *const SIG_FORM_BLOCK = "int zgump_create_request_show_consent_form()_block_invoke";
static const char *const SIG_OPTIONS_BLOCK = "int zgump_create_request_show_consent_options()_block_invoke";

Consent &Consent::shared()
{
	static Consent *instance = new Consent();
	return *instance;
}

void Consent::setParam(const std::string &key, const std::string &value)
{
	logLine(SIG_PARAM, format("zgump_set_service_param:%s with value:%s", key.c_str(), value.c_str()));
	std::lock_guard<std::mutex> lock(mutex);
	params[key] = value;
}

// With several callers, exchange lets exactly one log "finished"; later calls change nothing and
// still return true.
bool Consent::initService()
{
	if (inited.exchange(true))
		logLine(SIG_INIT, "zgump_init_service, service GUMP already initted. skipping");
	else
		logLine(SIG_INIT, "zgump_init_service, finished");
	return true;
}

int Consent::getStatus()
{
	if (!inited.load())
		return -1;
	// The game's numbering swaps two of the service's values: 1 (required) becomes 2, and 2 (not
	// required) becomes 1. 3 stays and anything else reads as 0, while -1 means initService has
	// not run.
	switch (platform().consent().status())
	{
	case 1: return 2;
	case 2: return 1;
	case 3: return 3;
	default: return 0;
	}
}

int Consent::request(int type, int code, const char *prefix, const char *success, const char *signature,
                     const std::function<void(ConsentService::Completion)> &start)
{
	RequestPtr request = RequestManager::shared().create(type);
	std::string failure = prefix;
	std::string done = success;
	// The completion may run after this method has returned, so it holds the request and copies of
	// both texts. `signature` stays a bare pointer and must therefore live as long as the program,
	// as the SIG_ constants do.
	start([request, code, failure, done, signature](const std::optional<std::string> &error) {
		if (error)
		{
			// The prefix brings its own separator: "GUMP: failed to show consent form : " and
			// "offline" simply join.
			std::string message = failure + *error;
			logLine(signature, message);
			request->setError(code, message);
			return;
		}
		logLine(signature, done);
		request->setDone();
	});
	return request->getId();
}

int Consent::createSync()
{
	std::optional<ConsentService::DebugSettings> debug;
	{
		std::lock_guard<std::mutex> lock(mutex);
		// With the device id "abc" and no geography, the settings hold one id and geography -1. A
		// name other than the three below also leaves -1.
		if (!testDeviceId.empty() || !testGeography.empty())
		{
			debug.emplace();
			if (!testDeviceId.empty())
				debug->testDeviceIds.push_back(testDeviceId);
			if (testGeography == "disabled")
				debug->geography = 0;
			else if (testGeography == "eea")
				debug->geography = 1;
			else if (testGeography == "not_eea")
				debug->geography = 2;
		}
	}
	return request(REQUEST_CONSENT_SYNC, ERROR_CONSENT_SYNC, "GUMP: failed to get consent status :",
	               "GUMP: get consent status success", SIG_SYNC, [&](ConsentService::Completion done) {
		               // `debug` lives on this call's stack, so the pointer is good only until
		               // createSync returns. The lock is already released when the service is
		               // called.
		               platform().consent().update(debug ? &*debug : nullptr, std::move(done));
	               });
}

int Consent::createShowForm()
{
	// Tests the service's own number, not the one getStatus gives. No request is created on this
	// path, so there is nothing to poll or delete after the -1.
	if (platform().consent().status() == 0)
	{
		logLine(SIG_FORM, "GUMP: must call zgump_create_request_sync_consent_status() before calling this method");
		return -1;
	}
	return request(REQUEST_CONSENT_FORM, ERROR_CONSENT_FORM, "GUMP: failed to show consent form : ",
	               "GUMP: request show consent form success", SIG_FORM_BLOCK, [](ConsentService::Completion done) {
		               platform().consent().loadAndPresentIfRequired(std::move(done));
	               });
}

int Consent::createShowOptions()
{
	return request(REQUEST_CONSENT_OPTIONS, ERROR_CONSENT_OPTIONS, "GUMP: failed to show consent options : ",
	               "GUMP: request show consent options success", SIG_OPTIONS_BLOCK,
	               [](ConsentService::Completion done) { platform().consent().presentPrivacyOptions(std::move(done)); });
}

// Leaves `inited` and the test settings as they are, so the next sync sends the same ones.
void Consent::reset()
{
	if (inited.load())
		platform().consent().reset();
}

// Ignored without a log line before initService. One id is kept: a later call replaces it, and an
// empty text takes it out of the next sync.
void Consent::setTestDevice(const std::string &id)
{
	if (!inited.load())
		return;
	std::lock_guard<std::mutex> lock(mutex);
	testDeviceId = id;
}

void Consent::setTestGeography(const std::string &name)
{
	if (!inited.load())
		return;
	std::lock_guard<std::mutex> lock(mutex);
	testGeography = name;
}

} // services
} // voze

using namespace voze::services;

VOZE_EXPORT void zgump_set_service_param(const char *key, const char *value)
{
	if (key == nullptr || value == nullptr)
		return;
	guarded(SIG_PARAM, 0, [&] {
		Consent::shared().setParam(key, value);
		return 0;
	});
}

VOZE_EXPORT bool zgump_init_service(void)
{
	return guarded(SIG_INIT, true, [] { return Consent::shared().initService(); });
}

VOZE_EXPORT int zgump_get_consent_status(void)
{
	return guarded("int zgump_get_consent_status()", 0, [] { return Consent::shared().getStatus(); });
}

VOZE_EXPORT int zgump_create_request_sync_consent_status(void)
{
	return guarded("int zgump_create_request_sync_consent_status()", -1, [] { return Consent::shared().createSync(); });
}

VOZE_EXPORT int zgump_create_request_show_consent_form(void)
{
	return guarded(SIG_FORM, -1, [] { return Consent::shared().createShowForm(); });
}

VOZE_EXPORT int zgump_create_request_show_consent_options(void)
{
	return guarded("int zgump_create_request_show_consent_options()", -1,
	               [] { return Consent::shared().createShowOptions(); });
}

VOZE_EXPORT void zgump_reset_consent_status(void)
{
	guarded("void zgump_reset_consent_status()", 0, [] {
		Consent::shared().reset();
		return 0;
	});
}

VOZE_EXPORT void zgump_add_consent_test_device(const char *id)
{
	if (id == nullptr)
		return;
	guarded("void zgump_add_consent_test_device(const char *)", 0, [&] {
		Consent::shared().setTestDevice(id);
		return 0;
	});
}

VOZE_EXPORT void zgump_add_consent_test_geography(const char *name)
{
	if (name == nullptr)
		return;
	guarded("void zgump_add_consent_test_geography(const char *)", 0, [&] {
		Consent::shared().setTestGeography(name);
		return 0;
	});
}

VOZE_EXPORT int zgump_get_request_status(int id)
{
	return forwardStatus("int zgump_get_request_status(int)", id);
}

VOZE_EXPORT void zgump_delete_request(int id)
{
	forwardDelete("void zgump_delete_request(int)", id);
}
