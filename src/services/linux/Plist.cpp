/*
 * Converts between libplist nodes and strings of XML or binary bytes. libplist's output buffers
 * are copied and freed here, so callers only handle strings and owned nodes.
 */
#include "services/linux/Plist.h"

#include <cstdlib>
#include <cstring>

namespace voze
{
namespace services
{

Plist plistFromBytes(const std::string &bytes)
{
	// libplist takes a 32-bit length; a larger size would be cut short by the cast.
	if (bytes.empty() || bytes.size() > UINT32_MAX)
		return nullptr;
	plist_t node = nullptr;
	// The node stays null when parsing fails, which gives the caller an empty Plist.
	plist_from_memory(bytes.data(), (uint32_t) bytes.size(), &node);
	return Plist(node);
}

std::string plistToXml(plist_t node)
{
	if (node == nullptr)
		return std::string();
	char *xml = nullptr;
	uint32_t length = 0;
	plist_to_xml(node, &xml, &length);
	if (xml == nullptr)
		return std::string();
	std::string out(xml, length);
	plist_to_xml_free(xml);
	return out;
}

std::string plistToBinary(plist_t node)
{
	if (node == nullptr)
		return std::string();
	char *bin = nullptr;
	uint32_t length = 0;
	plist_to_bin(node, &bin, &length);
	if (bin == nullptr)
		return std::string();
	// Built with the length because binary data may hold NUL bytes.
	std::string out(bin, length);
	plist_to_bin_free(bin);
	return out;
}

} // services
} // voze
