#pragma once

#include <exception>
#include <string>

namespace voze
{

// The engine's error: a printf-formatted message that wrappers turn into a
// Lua error. Messages of any length are kept whole.
class Exception : public std::exception
{
public:
	Exception(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
	explicit Exception(const std::string &msg) : message(msg) {}
	~Exception() noexcept override {}

	const char *what() const noexcept override { return message.c_str(); }

private:
	std::string message;
};

} // voze
