#pragma once

// Property lists (libplist) with single ownership.

#include <plist/plist.h>

#include <memory>
#include <string>

namespace voze
{
namespace services
{

struct PlistFree
{
	void operator()(plist_t node) const { plist_free(node); }
};

// An owned property-list node (null for none).
using Plist = std::unique_ptr<void, PlistFree>;

// Parses XML or binary property-list bytes; null when they are not one.
Plist plistFromBytes(const std::string &bytes);
// XML property-list text of the node (version 1.0); "" when it cannot be written.
std::string plistToXml(plist_t node);
// Binary property-list bytes of the node.
std::string plistToBinary(plist_t node);

} // services
} // voze
