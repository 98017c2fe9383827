// Device utilities (gx_): a few facts about the device and the app's stored
// settings, copied into the caller's buffer. No requests, no state.

#include "common/config.h"
#include "services/Platform.h"

#include <iterator>

namespace voze
{
namespace services
{

// The keys under which the game keeps its save data in the user defaults.
static const char *const USER_DEFAULTS_KEYS[] = {"slot_0", "slot_1", "slot_2", "privacy_policy_token", "global_data"};

std::string userDefaultsData()
{
	captureGameIdentity();
	return platform().defaults().dictionariesAsXml(
	    std::vector<std::string>(std::begin(USER_DEFAULTS_KEYS), std::end(USER_DEFAULTS_KEYS)));
}

} // services
} // voze

using namespace voze::services;

VOZE_EXPORT void gx_init_ios(void)
{
	guarded("void gx_init_ios()", 0, [] {
		platform().device().hideStatusBar();
		return 0;
	});
}

VOZE_EXPORT size_t gx_get_current_locale(char *buffer, size_t capacity)
{
	return guarded("size_t gx_get_current_locale(char *, size_t)", (size_t) 0,
	               [&] { return copyToBuffer(platform().device().locale(), buffer, capacity); });
}

VOZE_EXPORT size_t gx_get_device_model(char *buffer, size_t capacity)
{
	return guarded("size_t gx_get_device_model(char *, size_t)", (size_t) 0,
	               [&] { return copyToBuffer(platform().device().model(), buffer, capacity); });
}

VOZE_EXPORT size_t gx_get_nsuserdefaults_data(char *buffer, size_t capacity)
{
	return guarded("size_t gx_get_nsuserdefaults_data(char *, size_t)", (size_t) 0,
	               [&] { return copyToBuffer(userDefaultsData(), buffer, capacity); });
}
