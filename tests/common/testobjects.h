#pragma once

// Small engine object types for testing the binding layer without any module.

#include "common/Data.h"
#include "common/runtime.h"

#include <string>

namespace vozetest
{

class Counted : public voze::Object
{
public:
	explicit Counted(int *liveCount = nullptr) : live(liveCount)
	{
		if (live)
			(*live)++;
	}
	~Counted() override
	{
		if (live)
			(*live)--;
	}
	int value = 42;

private:
	int *live;
};

class Bytes : public voze::Data
{
public:
	explicit Bytes(const std::string &s) : bytes(s) {}
	void *getData() const override { return (void *) bytes.data(); }
	size_t getSize() const override { return bytes.size(); }

private:
	std::string bytes;
};

// A Lua state with the voze table and a few object types registered under
// real type ids (each test binary is its own process, so the names are free).
lua_State *newTestState();

} // vozetest
