#pragma once

// The local socket through which `voze-services open-link` hands links to a
// running game. It lives in the state directory and answers only processes
// of the same user (checked on every connection). One message a connection:
//
//   activity TYPE URL\n    an activity continued in the app (a web link)
//   url URL\n              a URL opened with the app
//
// answered with "taken\n" or "not taken\n".

#include <functional>
#include <string>

namespace voze
{
namespace services
{
namespace desktop
{

struct LinkMessage
{
	enum Kind
	{
		ACTIVITY,
		OPEN_URL,
	};
	Kind kind;
	std::string activityType;
	std::string url;
};

namespace LinkSocket
{

inline std::string fileName() { return "links.sock"; }

// Listens at `path` for ever, calling `deliver` for each message; returns
// at once (without taking the path) when another live game listens there.
// Throws voze::Exception when it cannot listen.
void serve(const std::string &path, const std::function<bool(const LinkMessage &)> &deliver);

// Sends one message to the game listening at `path`; true when the game
// took it. Throws voze::Exception when no game listens there.
bool send(const std::string &path, const LinkMessage &message);

// The wire form of a message and back (false for a malformed one).
std::string encode(const LinkMessage &message);
bool decode(const std::string &line, LinkMessage &message);

} // LinkSocket

} // desktop
} // services
} // voze
