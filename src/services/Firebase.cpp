/*
 * Gives the game C functions for crash reports, analytics, dynamic links, push messaging and
 * remote config, served by one shared Firebase object over the platform's services. The init
 * methods of the last four run the common initialize first, whose work is done once. Events and
 * crash-log messages go through a serial queue, while the parameters, the last link and the
 * messaging token are kept under `mutex`. Remote config is usable only after its init has stored
 * the service pointer: without it a sync fails its request and the getters give null.
 */
#include "services/Firebase.h"

#include "common/config.h"
#include "services/Forward.h"

#include <cstdlib>
#include <future>

namespace voze
{
namespace services
{

static const char *const SIG_INIT = "_Bool zfb_initialize()";
static const char *const SIG_RC_SYNC_BLOCK = "int zfb_rc_create_request_sync_remote_config()_block_invoke";
static const char *const SIG_TOKEN = "-[ZFirebase messaging:didReceiveRegistrationToken:]";
static const char *const SIG_REGISTER = "-[ZFirebase application:didFailToRegisterForRemoteNotificationsWithError:]";

Firebase &Firebase::shared()
{
	static Firebase *instance = new Firebase();
	return *instance;
}

Firebase::Firebase()
	: queue(platform().newSerialQueue("zfb"))
{
}

void Firebase::drain()
{
	std::promise<void> done;
	queue->post([&] { done.set_value(); });
	done.get_future().wait();
}

std::string maskSecret(const std::string &secret)
{
	// Only the length is shown: "abcd" becomes "(4 characters, not shown)".
	return secret.empty() ? std::string("(none)") : format("(%zu characters, not shown)", secret.size());
}

bool Firebase::initialize()
{
	// Held over the whole start, so a second caller waits and then finds `inited` set; the sending
	// of unsent reports is thus queued once.
	std::lock_guard<std::mutex> lock(initMutex);
	if (inited.load())
		return true;
	CrashReporter &crash = platform().crashReporter();
	logLine(SIG_INIT, format("crashlytics collection enabled: %i", crash.collectionEnabled() ? 1 : 0));
	queue->post([] { platform().crashReporter().sendUnsentReports(); });
	inited.store(true);
	return true;
}

void Firebase::setParam(const std::string &key, const std::string &value)
{
	// Values are only stored here. initRemoteConfig reads its debug switch when it runs, so a
	// later change needs another init to count.
	std::lock_guard<std::mutex> lock(mutex);
	params[key] = value;
}

void Firebase::setCrashCollection(bool enabled)
{
	platform().crashReporter().setCollectionEnabled(enabled);
}

bool Firebase::initAnalytics()
{
	return initialize();
}

void Firebase::logEvent(const std::string &name, const char *parameterName, const char *parameterValue)
{
	// Without a parameter name the event goes out with no parameters, and the value is ignored.
	EventParameters parameters;
	// A name without a value sends the empty text rather than nothing.
	if (parameterName != nullptr)
		parameters.emplace_back(parameterName, parameterValue ? parameterValue : "");
	// The task holds its own `name` and parameters because it may run after this method has
	// returned.
	queue->post([name, parameters = std::move(parameters)] { platform().analytics().logEvent(name, parameters); });
}

void Firebase::logAndCrash(const std::string &message)
{
	// Everything logged before reaches the disk ahead of the crash.
	queue->post([message] { platform().crashReporter().log(message); });
	// Waits for the whole queue, so events posted earlier are handed over before the abort too. On
	// the queue's own thread this would hang instead of crashing.
	drain();
	platform().crashReporter().recordCrash("ZFBALogAndCrash", message);
	logLine("void zfb_a_log_and_crash(const char *)",
	        "*** Terminating app due to uncaught exception 'ZFBALogAndCrash', reason: '" + message + "'");
	abort();
}

bool Firebase::initDynamicLinks()
{
	return initialize();
}

bool Firebase::checkLink(const std::string &url)
{
	// The service is asked before the lock is taken. A URL without a target leaves the link stored
	// earlier in place; one with a target replaces it.
	std::optional<std::string> target = platform().dynamicLinks().targetOf(url);
	if (!target)
		return false;
	std::lock_guard<std::mutex> lock(mutex);
	lastDynamicLink = *target;
	return true;
}

// Reading does not use the link up: the same text comes back until checkLink accepts another, and
// "" before the first.
std::string Firebase::getDeepLink()
{
	std::lock_guard<std::mutex> lock(mutex);
	return lastDynamicLink.value_or("");
}

bool Firebase::initMessaging()
{
	initialize();
	// Not limited to the first call, so a repeated init starts messaging again. The token arrives
	// through the first callback, and a newer one replaces the older.
	platform().messaging().start(
		[this](const std::string &token) {
			logLine(SIG_TOKEN, "FCM registration token: " + maskSecret(token));
			std::lock_guard<std::mutex> lock(mutex);
			fcmToken = token;
		},
		[](const std::string &error) { logLine(SIG_REGISTER, "Unable to register for remote notifications: " + error); });
	return true;
}

std::string Firebase::getMessagingToken()
{
	std::lock_guard<std::mutex> lock(mutex);
	return fcmToken;
}

// Just the exact texts "false" and "0" switch it off; "", "no" and "False" count as on.
bool Firebase::debugFetchSelected(const std::string &value)
{
	return value != "false" && value != "0";
}

bool Firebase::initRemoteConfig()
{
	initialize();
	RemoteConfigService &rc = platform().remoteConfig();
	bool debug = false;
	{
		std::lock_guard<std::mutex> lock(mutex);
		auto it = params.find("firebase_rc_debug_on");
		debug = it != params.end() && debugFetchSelected(it->second);
	}
	// Set before the pointer is published on the next line, so a sync that finds the pointer
	// fetches with this interval. A missing parameter means the default interval.
	rc.setMinimumFetchInterval(debug ? 0 : DEFAULT_FETCH_INTERVAL);
	remoteConfig.store(&rc);
	return true;
}

int Firebase::createRemoteConfigSync()
{
	// Created before the check, so the caller gets an id either way and learns of the failure by
	// polling it.
	RequestPtr request = RequestManager::shared().create(REQUEST_REMOTE_CONFIG_SYNC);
	RemoteConfigService *rc = remoteConfig.load();
	if (rc == nullptr)
	{
		// Nothing to ask: fail now rather than stay pending for ever.
		std::string message = "RC sync failed: remote config is not initialized";
		logLine(SIG_RC_SYNC_BLOCK, message);
		request->setError(ERROR_REMOTE_CONFIG, message);
		return request->getId();
	}
	// `rc` and `request` are captured by value because the callbacks may run after this method has
	// returned. Only status 1 goes on to activate.
	rc->fetch([rc, request](int status, const std::string &error) {
		if (status != 1)
		{
			std::string message = "RC sync failed: " + error;
			logLine(SIG_RC_SYNC_BLOCK, message);
			request->setError(ERROR_REMOTE_CONFIG, message);
			return;
		}
		// Done only once the fetched values are the ones the game reads.
		rc->activate([request](const std::optional<std::string> &activateError) {
			// An activation error is only logged; the request still completes.
			if (activateError)
				logLine(SIG_RC_SYNC_BLOCK, "RC activate: " + *activateError);
			request->decPending();
		});
	});
	return request->getId();
}

std::optional<std::string> Firebase::remoteConfigKeys()
{
	RemoteConfigService *rc = remoteConfig.load();
	if (rc == nullptr)
		return std::nullopt;
	std::string text;
	// Each key is followed by a comma, the last one too: "a" and "b" give "a,b,". No keys give "",
	// which differs from the nullopt of an uninitialised remote config.
	for (const std::string &key : rc->keys())
		text += key + ",";
	return text;
}

std::optional<std::string> Firebase::remoteConfigString(const std::string &key)
{
	RemoteConfigService *rc = remoteConfig.load();
	if (rc == nullptr)
		return std::nullopt;
	return rc->stringValue(key);
}

} // services
} // voze

using namespace voze::services;

// Returned text stays valid until the next call of the same function on the
// same thread.
template <typename Fn>
static const char *returnedText(std::string &slot, const char *signature, Fn fn)
{
	// `slot` is the exported function's own per-thread string, so calls to the other text
	// functions leave its pointer alone.
	return guarded(signature, (const char *) "", [&]() -> const char * {
		slot = fn();
		return slot.c_str();
	});
}

// Keeps "no value" apart from empty text: nullopt becomes a null pointer, and `slot` is left as it
// was. The lambda needs its explicit return type because nullptr and c_str() have different types.
template <typename Fn>
static const char *returnedOptionalText(std::string &slot, const char *signature, Fn fn)
{
	return guarded(signature, (const char *) nullptr, [&]() -> const char * {
		std::optional<std::string> text = fn();
		if (!text)
			return nullptr;
		slot = std::move(*text);
		return slot.c_str();
	});
}

VOZE_EXPORT bool zfb_initialize(void)
{
	return guarded(SIG_INIT, true, [] { return Firebase::shared().initialize(); });
}

VOZE_EXPORT void zfb_set_service_param(const char *key, const char *value)
{
	if (key == nullptr || value == nullptr)
		return;
	guarded("void zfb_set_service_param(const char *, const char *)", 0, [&] {
		Firebase::shared().setParam(key, value);
		return 0;
	});
}

VOZE_EXPORT int zfb_get_request_status(int id)
{
	return forwardStatus("int zfb_get_request_status(int)", id);
}

VOZE_EXPORT void zfb_delete_request(int id)
{
	forwardDelete("void zfb_delete_request(int)", id);
}

VOZE_EXPORT void zfb_cr_set_collection(bool enabled)
{
	guarded("void zfb_cr_set_collection(_Bool)", 0, [&] {
		Firebase::shared().setCrashCollection(enabled);
		return 0;
	});
}

VOZE_EXPORT bool zfb_a_init_service(void)
{
	return guarded("_Bool zfb_a_init_service()", true, [] { return Firebase::shared().initAnalytics(); });
}

VOZE_EXPORT void zfb_a_log_analytics_event(const char *name, const char *parameterName, const char *parameterValue)
{
	if (name == nullptr)
		return;
	guarded("void zfb_a_log_analytics_event(const char *, const char *, const char *)", 0, [&] {
		Firebase::shared().logEvent(name, parameterName, parameterValue);
		return 0;
	});
}

VOZE_EXPORT void zfb_a_log_and_crash(const char *message)
{
	// Null becomes an empty message, so the crash still happens.
	Firebase::shared().logAndCrash(message ? message : "");
}

VOZE_EXPORT bool zfb_dl_init_service(void)
{
	return guarded("_Bool zfb_dl_init_service()", true, [] { return Firebase::shared().initDynamicLinks(); });
}

VOZE_EXPORT bool zfb_dl_check_link(const char *url)
{
	if (url == nullptr)
		return false;
	return guarded("_Bool zfb_dl_check_link(const char *)", false, [&] { return Firebase::shared().checkLink(url); });
}

VOZE_EXPORT const char *zfb_dl_get_deep_link(void)
{
	static thread_local std::string text;
	return returnedText(text, "const char *zfb_dl_get_deep_link()", [] { return Firebase::shared().getDeepLink(); });
}

VOZE_EXPORT bool zfb_m_init_service(void)
{
	return guarded("_Bool zfb_m_init_service()", true, [] { return Firebase::shared().initMessaging(); });
}

VOZE_EXPORT const char *zfb_m_get_messaging_token(void)
{
	static thread_local std::string text;
	return returnedText(text, "const char *zfb_m_get_messaging_token()",
	                    [] { return Firebase::shared().getMessagingToken(); });
}

VOZE_EXPORT bool zfb_rc_init_service(void)
{
	return guarded("_Bool zfb_rc_init_service()", true, [] { return Firebase::shared().initRemoteConfig(); });
}

VOZE_EXPORT int zfb_rc_create_request_sync_remote_config(void)
{
	return guarded("int zfb_rc_create_request_sync_remote_config()", -1,
	               [] { return Firebase::shared().createRemoteConfigSync(); });
}

VOZE_EXPORT const char *zfb_rc_get_remote_config_keys(void)
{
	static thread_local std::string text;
	return returnedOptionalText(text, "const char *zfb_rc_get_remote_config_keys()",
	                            [] { return Firebase::shared().remoteConfigKeys(); });
}

VOZE_EXPORT const char *zfb_rc_get_remote_config_string(const char *key)
{
	static thread_local std::string text;
	// A null key gives the same null as remote config that is not initialised, so the caller
	// cannot tell the two apart.
	if (key == nullptr)
		return nullptr;
	return returnedOptionalText(text, "const char *zfb_rc_get_remote_config_string(const char *)",
	                            [&] { return Firebase::shared().remoteConfigString(key); });
}
