// Input the services' desktop stand-ins read from outside the game: the
// scripted outcomes and the store's catalogue in the configuration (any
// JSON) and the messages of the link socket (any bytes from another process). Both must refuse what they do
// not understand, never crash or loop.

#include "services/linux/LinkSocket.h"
#include "services/linux/PurchaseStore.h"
#include "services/linux/Script.h"

#include <cstdint>
#include <string>

using namespace voze::services::desktop;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string bytes((const char *) data, size);

	LinkMessage m;
	if (LinkSocket::decode(bytes, m))
	{
		// What was taken must survive the round trip unchanged.
		LinkMessage again;
		if (!LinkSocket::decode(LinkSocket::encode(m), again) || again.url != m.url || again.activityType != m.activityType ||
		    again.kind != m.kind)
			__builtin_trap();
	}

	nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
	if (!doc.is_discarded())
	{
		std::string problems;
		readOutcomes(doc, {"ads", "load", "rewarded"}, {"fill", "no_fill"}, problems);
		readOutcomes(doc, {"a"}, {"ok", "error"}, problems);
		readOutcomes(doc, {}, {"ok"}, problems);
		for (const auto &entry : readCatalogue(doc, problems))
		{
			const CatalogueProduct &p = entry.second;
			if (p.id.empty() || p.price < 0 || !(p.subscriptionSeconds > 0))
				__builtin_trap();
			formatPrice(p.price, p.title.substr(0, 3), p.description);
		}
	}
	return 0;
}
