#pragma once

// The fuzzer's input as engine Data, borrowed: the bytes stay the fuzzer's.

#include "common/Data.h"

#include <cstddef>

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

} // vozefuzz
