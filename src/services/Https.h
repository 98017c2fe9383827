#pragma once

// HTTPS requests (zhttps_): a GET with the game's headers; the response stays
// stored under the request's identifier until the game deletes it.

#include "services/Platform.h"
#include "services/Request.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace voze
{
namespace services
{

class Https
{
public:
	struct Response
	{
		long status = 0;
		HeaderList headers;
		std::string body;
	};

	static Https &shared();

	bool init();
	int create(const std::string &url, const char *headerText);

	// Null when no response is stored for the identifier.
	std::shared_ptr<const Response> response(int id);
	void deleteResponse(int id);

private:
	Https() = default;

	std::mutex mutex;
	// Responses are kept only once the family has been started.
	bool started = false;
	std::unordered_map<int, std::shared_ptr<const Response>> responses;
};

} // services
} // voze
