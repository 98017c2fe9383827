/*
 * Passes a link to a running game over a Unix stream socket, one line each way per connection.
 * send checks the line, connects, writes it and waits for the reply; serve accepts connections one
 * after another and has answer check the peer, decode the line, call deliver and reply. Both ends
 * share the same text form and the same read and write loops. serve blocks its thread and leaves
 * only by an exception.
 */
#include "services/linux/LinkSocket.h"

#include "common/Exception.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace voze
{
namespace services
{
namespace desktop
{
namespace LinkSocket
{

// A link longer than this is not a link.
static const size_t MAX_MESSAGE = 64 * 1024;

std::string encode(const LinkMessage &m)
{
	if (m.kind == LinkMessage::OPEN_URL)
		return "url " + m.url + "\n";
	return "activity " + m.activityType + " " + m.url + "\n";
}

static bool hasControl(const std::string &s)
{
	// Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
	// characters.
	for (unsigned char c : s)
		if (c < 0x20 || c == 0x7f)
			return true;
	return false;
}

// Use m only when this returns true: a line such as "url " sets the kind and then fails on the
// empty URL.
bool decode(const std::string &line, LinkMessage &m)
{
	std::string text = line;
	if (!text.empty() && text.back() == '\n')
		text.pop_back();
	if (text.compare(0, 4, "url ") == 0)
	{
		m.kind = LinkMessage::OPEN_URL;
		m.activityType.clear();
		m.url = text.substr(4);
	}
	else if (text.compare(0, 9, "activity ") == 0)
	{
		size_t space = text.find(' ', 9);
		if (space == std::string::npos || space == 9)
			return false;
		m.kind = LinkMessage::ACTIVITY;
		m.activityType = text.substr(9, space - 9);
		m.url = text.substr(space + 1);
	}
	else
		return false;
	return !m.url.empty() && !hasControl(m.url) && !hasControl(m.activityType);
}

static sockaddr_un address(const std::string &path)
{
	sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	// An equal size is refused too, because the terminating NUL needs the last byte.
	if (path.size() >= sizeof(addr.sun_path))
		throw Exception("the socket path %s is too long (at most %zu bytes)", path.c_str(), sizeof(addr.sun_path) - 1);
	memcpy(addr.sun_path, path.c_str(), path.size() + 1);
	return addr;
}

class Fd
{
public:
	explicit Fd(int fd) : fd(fd) {}
	~Fd() { if (fd >= 0) close(fd); }
	Fd(const Fd &) = delete;
	Fd &operator=(const Fd &) = delete;
	int get() const { return fd; }

private:
	int fd;
};

static int newSocket()
{
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		throw Exception("socket: %s", strerror(errno));
	return fd;
}

static void setTimeout(int fd, int seconds)
{
	timeval tv = {seconds, 0};
	setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
	setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

static bool writeAll(int fd, const std::string &text)
{
	size_t done = 0;
	while (done < text.size())
	{
		// MSG_NOSIGNAL turns a peer that hung up into an error return; without it SIGPIPE could
		// end the process.
		ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		done += (size_t) n;
	}
	return true;
}

// One line (up to "\n" or the end of the stream), at most MAX_MESSAGE bytes.
static bool readLine(int fd, std::string &line)
{
	char buf[4096];
	while (line.find('\n') == std::string::npos)
	{
		ssize_t n = recv(fd, buf, sizeof(buf), 0);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return false;
		if (n == 0)
			break;
		line.append(buf, (size_t) n);
		// Bounds the memory a peer that never sends a newline can take up.
		if (line.size() > MAX_MESSAGE)
			return false;
	}
	size_t end = line.find('\n');
	// Drops what follows the first newline but keeps the newline, which send compares against.
	if (end != std::string::npos)
		line.erase(end + 1);
	return !line.empty();
}

static void answer(int fd, const std::function<bool(const LinkMessage &)> &deliver)
{
	// Connections are answered in turn, so a silent peer would otherwise hold up the next ones for
	// ever.
	setTimeout(fd, 5);
	// Only the player's own processes may hand links to the game.
	ucred cred = {};
	socklen_t len = sizeof(cred);
	if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid())
	{
		writeAll(fd, "refused\n");
		return;
	}
	std::string line;
	LinkMessage m;
	if (!readLine(fd, line) || !decode(line, m))
	{
		writeAll(fd, "malformed\n");
		return;
	}
	writeAll(fd, deliver(m) ? "taken\n" : "not taken\n");
}

void serve(const std::string &path, const std::function<bool(const LinkMessage &)> &deliver)
{
	sockaddr_un addr = address(path);
	{
		// A socket left by a game that ended is taken over; a live one is not.
		Fd probe(newSocket());
		if (connect(probe.get(), (sockaddr *) &addr, sizeof(addr)) == 0)
			throw Exception("another game already listens at %s", path.c_str());
	}
	struct stat st;
	if (lstat(path.c_str(), &st) == 0)
	{
		// lstat does not follow a symbolic link, so a link at the path is refused here, like a
		// regular file, and not removed.
		if (!S_ISSOCK(st.st_mode))
			throw Exception("%s exists and is not a socket", path.c_str());
		// bind fails on a path that exists, even when nobody listens there any more.
		unlink(path.c_str());
	}
	Fd server(newSocket());
	if (bind(server.get(), (sockaddr *) &addr, sizeof(addr)) != 0)
		throw Exception("cannot listen at %s: %s", path.c_str(), strerror(errno));
	// Set before listen, so the mode is in place by the time a client can connect.
	chmod(path.c_str(), 0600);
	if (::listen(server.get(), 8) != 0)
		throw Exception("cannot listen at %s: %s", path.c_str(), strerror(errno));
	for (;;)
	{
		int fd = accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC);
		if (fd < 0)
		{
			if (errno == EINTR || errno == ECONNABORTED)
				continue;
			throw Exception("accept: %s", strerror(errno));
		}
		Fd conn(fd);
		answer(conn.get(), deliver);
	}
}

bool send(const std::string &path, const LinkMessage &message)
{
	LinkMessage check;
	std::string wire = encode(message);
	// Decoding the line again catches what the form cannot carry: a URL "a\nb" keeps its inner
	// newline and is refused as a control character.
	if (!decode(wire, check))
		throw Exception("not a link that can be sent: %s", message.url.c_str());
	sockaddr_un addr = address(path);
	Fd fd(newSocket());
	if (connect(fd.get(), (sockaddr *) &addr, sizeof(addr)) != 0)
		throw Exception("no running game listens at %s (%s)", path.c_str(), strerror(errno));
	setTimeout(fd.get(), 10);
	if (!writeAll(fd.get(), wire))
		throw Exception("cannot send the link: %s", strerror(errno));
	std::string reply;
	if (!readLine(fd.get(), reply))
		throw Exception("the game did not answer");
	if (reply == "taken\n")
		return true;
	if (reply == "not taken\n")
		return false;
	// Replies such as "refused" and "malformed" end up here, so false only ever means that the
	// game declined the link.
	throw Exception("the game answered: %s", reply.c_str());
}

} // LinkSocket
} // desktop
} // services
} // voze
