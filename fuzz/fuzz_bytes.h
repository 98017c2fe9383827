#pragma once

// The fuzzer's input as engine Data, borrowed: the bytes stay the fuzzer's.

#include "common/Data.h"
#include "common/Exception.h"

#include <cstddef>
#include <cstdint>

namespace vozefuzz
{

class Bytes : public voze::Data
{
public:
	Bytes(const void *d, size_t s) : data(d), size(s) {}
	void *getData() const override { return (void *) data; }
	size_t getSize() const override { return size; }

private:
	const void *data;
	size_t size;
};

// Runs `body` on the input as Data: an engine Exception is the input
// refused, which is fine; anything else goes on to the fuzzer.
template <class Body>
int withBytes(const uint8_t *data, size_t size, Body body)
{
	Bytes *file = new Bytes(data, size);
	try
	{
		body(file);
	}
	catch (const voze::Exception &)
	{
	}
	file->release();
	return 0;
}

} // vozefuzz
