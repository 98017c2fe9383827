#pragma once

// Privacy consent (zgump_): the advertising service's user-messaging
// platform decides whether the player must be asked; the family refreshes
// that decision, shows the consent form and the privacy-options form.

#include "services/Platform.h"
#include "services/Request.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace voze
{
namespace services
{

// The consent service (the user-messaging platform).
class ConsentService
{
public:
	// Test settings sent with a refresh.
	struct DebugSettings
	{
		std::vector<std::string> testDeviceIds;
		// 0 disabled, 1 EEA, 2 not EEA; -1 the service's default.
		int geography = -1;
	};

	// A completion's error description, none on success.
	using Completion = std::function<void(const std::optional<std::string> &error)>;

	virtual ~ConsentService() = default;
	// 0 not determined, 1 required, 2 not required, 3 obtained.
	virtual int status() = 0;
	// `debug` is null when no test settings are sent.
	virtual void update(const DebugSettings *debug, Completion done) = 0;
	virtual void reset() = 0;
	virtual void loadAndPresentIfRequired(Completion done) = 0;
	virtual void presentPrivacyOptions(Completion done) = 0;
};

class Consent
{
public:
	static Consent &shared();

	void setParam(const std::string &key, const std::string &value);
	bool initService();
	int getStatus();
	int createSync();
	int createShowForm();
	int createShowOptions();
	void reset();
	void setTestDevice(const std::string &id);
	void setTestGeography(const std::string &name);

private:
	Consent() = default;

	// Runs `start` for a new request of `type` and completes it from the
	// service's answer.
	int request(int type, int code, const char *prefix, const char *success, const char *signature,
	            const std::function<void(ConsentService::Completion)> &start);

	std::atomic<bool> inited{false};
	std::mutex mutex;
	std::map<std::string, std::string> params;
	std::string testDeviceId;
	std::string testGeography;
};

} // services
} // voze
