#pragma once

// Helpers shared by the image tests.

#include "common/Data.h"
#include "modules/image/ImageData.h"
#include "modules/image/ruzuro/Image.h"

#include <cstdio>
#include <string>
#include <vector>

namespace imagetest
{

// A Data block over a byte vector, standing in for a file's contents.
class Bytes : public voze::Data
{
public:
	explicit Bytes(std::vector<unsigned char> b) : bytes(std::move(b)) {}
	void *getData() const override { return (void *) bytes.data(); }
	size_t getSize() const override { return bytes.size(); }
	std::vector<unsigned char> bytes;
};

inline std::vector<unsigned char> readFile(const std::string &path)
{
	std::vector<unsigned char> out;
	FILE *f = fopen(path.c_str(), "rb");
	if (f == nullptr)
		return out;
	unsigned char buf[65536];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		out.insert(out.end(), buf, buf + n);
	fclose(f);
	return out;
}

inline std::string fixture(const std::string &name)
{
	return std::string(VOZE_IMAGE_FIXTURES) + "/" + name;
}

// Owns one reference of a new engine object.
template <typename T>
voze::StrongRef<T> adopt(T *object)
{
	return voze::StrongRef<T>(object, voze::StrongRef<T>::ACQUIRE);
}

} // imagetest
