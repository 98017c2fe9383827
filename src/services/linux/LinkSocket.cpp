#include "services/linux/LinkSocket.h"

#include "common/Exception.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#include <poll.h>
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

// Whether the peer of a connection is one of the player's own processes.
static bool samePlayer(int fd)
{
	ucred cred = {};
	socklen_t len = sizeof(cred);
	return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

namespace
{

using Clock = std::chrono::steady_clock;

// How long a connection may take to send its line, and how many may wait at
// once: a client that connects and says nothing (or many of them) must not
// keep the links of the others waiting.
const std::chrono::seconds LINE_TIME(5);
const size_t MAX_WAITING = 32;

struct Waiting
{
	int fd;
	std::string line;
	Clock::time_point deadline;
};

} // anonymous namespace

static void reply(Waiting &w, const std::function<bool(const LinkMessage &)> &deliver)
{
	LinkMessage m;
	size_t end = w.line.find('\n');
	std::string line = end == std::string::npos ? w.line : w.line.substr(0, end + 1);
	const char *answer = "malformed\n";
	if (!line.empty() && decode(line, m))
		answer = deliver(m) ? "taken\n" : "not taken\n";
	// A few bytes into an empty socket buffer: this does not wait.
	writeAll(w.fd, answer);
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
		if (!S_ISSOCK(st.st_mode))
			throw Exception("%s exists and is not a socket", path.c_str());
		unlink(path.c_str());
	}
	Fd server(newSocket());
	if (bind(server.get(), (sockaddr *) &addr, sizeof(addr)) != 0)
		throw Exception("cannot listen at %s: %s", path.c_str(), strerror(errno));
	chmod(path.c_str(), 0600);
	if (::listen(server.get(), 16) != 0)
		throw Exception("cannot listen at %s: %s", path.c_str(), strerror(errno));

	// Every connection is read as its bytes come, on this one thread, so
	// each is answered as soon as its line is in, whatever the others do.
	std::vector<Waiting> waiting;
	auto drop = [&](size_t i) {
		close(waiting[i].fd);
		waiting.erase(waiting.begin() + (long) i);
	};
	for (;;)
	{
		Clock::time_point now = Clock::now();
		for (size_t i = waiting.size(); i-- > 0;)
			if (waiting[i].deadline <= now)
				drop(i);

		std::vector<pollfd> fds(1 + waiting.size());
		fds[0] = pollfd{server.get(), POLLIN, 0};
		int timeoutMs = -1;
		for (size_t i = 0; i < waiting.size(); i++)
		{
			fds[i + 1] = pollfd{waiting[i].fd, POLLIN, 0};
			long long left = std::chrono::duration_cast<std::chrono::milliseconds>(waiting[i].deadline - now).count() + 1;
			if (timeoutMs < 0 || left < timeoutMs)
				timeoutMs = (int) std::max(1LL, left);
		}
		if (poll(fds.data(), fds.size(), timeoutMs) < 0)
		{
			if (errno == EINTR)
				continue;
			throw Exception("poll: %s", strerror(errno));
		}

		// Connections first (their indices shift as they are dropped).
		for (size_t i = waiting.size(); i-- > 0;)
		{
			if (fds[i + 1].revents == 0)
				continue;
			Waiting &w = waiting[i];
			char buf[4096];
			ssize_t n = recv(w.fd, buf, sizeof(buf), 0);
			if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
				continue;
			if (n > 0)
				w.line.append(buf, (size_t) n);
			bool complete = n == 0 || w.line.find('\n') != std::string::npos;
			if (n < 0)
				drop(i);
			else if (w.line.size() > MAX_MESSAGE)
			{
				writeAll(w.fd, "malformed\n");
				drop(i);
			}
			else if (complete)
			{
				reply(w, deliver);
				drop(i);
			}
		}

		if (fds[0].revents != 0)
		{
			int fd = accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
			if (fd < 0)
			{
				if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK)
					continue;
				if (errno == EMFILE || errno == ENFILE)
				{
					// Out of descriptors: wait for the waiting ones to go.
					std::this_thread::sleep_for(std::chrono::milliseconds(10));
					continue;
				}
				throw Exception("accept: %s", strerror(errno));
			}
			// Only the player's own processes may hand links to the game.
			if (!samePlayer(fd))
			{
				writeAll(fd, "refused\n");
				close(fd);
				continue;
			}
			// Full: the one that has waited longest makes room.
			if (waiting.size() >= MAX_WAITING)
				drop(0);
			waiting.push_back(Waiting{fd, std::string(), Clock::now() + LINE_TIME});
		}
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
