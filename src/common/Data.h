#pragma once

#include "common/Object.h"

#include <cstddef>
#include <cstdint>

namespace voze
{

// A block of bytes with a size: the base of every data type.
class Data : public Object
{
public:
	~Data() override {}
	virtual void *getData() const = 0;
	virtual size_t getSize() const = 0;
};

} // voze
