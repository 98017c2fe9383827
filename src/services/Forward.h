#pragma once

// The status and delete functions every family exports: plain forwards to
// the one registry, so any family's functions poll any family's requests.

#include "services/Platform.h"
#include "services/Request.h"

namespace voze
{
namespace services
{

inline int forwardStatus(const char *signature, int id)
{
	return guarded(signature, (int) STATUS_UNKNOWN, [&] { return RequestManager::shared().getStatus(id); });
}

inline void forwardDelete(const char *signature, int id)
{
	guarded(signature, 0, [&] {
		RequestManager::shared().remove(id);
		return 0;
	});
}

} // services
} // voze
