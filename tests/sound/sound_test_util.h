/*
 * Finds sound fixtures under the SOUND_FIXTURES directory, loads them whole into a
 * reference-counted Bytes object, and takes a file name's extension, so a test has both the data
 * and the type to open a decoder with.
 */
#pragma once

#include "common/Data.h"
#include "common/Object.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

// Encoded bytes read from a fixture, standing in for a FileData.
class Bytes : public voze::Data
{
public:
	explicit Bytes(std::vector<char> b) : bytes(std::move(b)) {}
	void *getData() const override { return (void *) bytes.data(); }
	size_t getSize() const override { return bytes.size(); }
	std::vector<char> bytes;
};

inline std::string fixturePath(const std::string &name)
{
	return std::string(SOUND_FIXTURES) + "/" + name;
}

inline voze::StrongRef<Bytes> loadFixture(const std::string &name)
{
	std::ifstream in(fixturePath(name), std::ios::binary);
	if (!in)
		throw std::runtime_error("missing fixture " + name);
	std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	return voze::StrongRef<Bytes>(new Bytes(std::move(b)), voze::StrongRef<Bytes>::ACQUIRE);
}

inline std::string extensionOf(const std::string &name)
{
	size_t dot = name.rfind('.');
	// The dot is left out: "stereo.ogg" gives "ogg", and a name without a dot gives an empty
	// string.
	return dot == std::string::npos ? "" : name.substr(dot + 1);
}
