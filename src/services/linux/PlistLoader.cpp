// libplist is loaded when the user defaults are first read or written, not
// when the program starts (most games never ask for them). These definitions
// stand for the functions the stand-ins call; each looks its counterpart up
// in the library on first use. Without the library no property list is made
// or read: the defaults read as empty and are not saved.

#include "common/LazyLibrary.h"

#include <plist/plist.h>

namespace
{

VOZE_LAZY_LIBRARY(plist, "libplist-2.0.so.3", "The user defaults (libplist)")

#define VOZE_PLIST_REAL(name) VOZE_LAZY_REAL(plist(), name)

// The output pair of the writers, empty when there is no library.
void nothingWritten(char **bytes, uint32_t *length)
{
	*bytes = nullptr;
	*length = 0;
}

} // anonymous namespace

extern "C" {

plist_t plist_new_dict(void)
{
	VOZE_PLIST_REAL(plist_new_dict);
	return real != nullptr ? real() : nullptr;
}

plist_t plist_new_string(const char *value)
{
	VOZE_PLIST_REAL(plist_new_string);
	return real != nullptr ? real(value) : nullptr;
}

plist_t plist_new_data(const char *value, uint64_t length)
{
	VOZE_PLIST_REAL(plist_new_data);
	return real != nullptr ? real(value, length) : nullptr;
}

plist_t plist_copy(plist_t node)
{
	VOZE_PLIST_REAL(plist_copy);
	return real != nullptr ? real(node) : nullptr;
}

void plist_free(plist_t node)
{
	VOZE_PLIST_REAL(plist_free);
	if (real != nullptr)
		real(node);
}

plist_type plist_get_node_type(plist_t node)
{
	VOZE_PLIST_REAL(plist_get_node_type);
	return real != nullptr ? real(node) : PLIST_NONE;
}

plist_t plist_dict_get_item(plist_t node, const char *key)
{
	VOZE_PLIST_REAL(plist_dict_get_item);
	return real != nullptr ? real(node, key) : nullptr;
}

void plist_dict_set_item(plist_t node, const char *key, plist_t item)
{
	VOZE_PLIST_REAL(plist_dict_set_item);
	if (real != nullptr)
		real(node, key, item);
}

void plist_dict_remove_item(plist_t node, const char *key)
{
	VOZE_PLIST_REAL(plist_dict_remove_item);
	if (real != nullptr)
		real(node, key);
}

void plist_dict_merge(plist_t *target, plist_t source)
{
	VOZE_PLIST_REAL(plist_dict_merge);
	if (real != nullptr)
		real(target, source);
}

void plist_from_memory(const char *bytes, uint32_t length, plist_t *node)
{
	VOZE_PLIST_REAL(plist_from_memory);
	if (real != nullptr)
		real(bytes, length, node);
	else
		*node = nullptr;
}

void plist_to_xml(plist_t node, char **xml, uint32_t *length)
{
	VOZE_PLIST_REAL(plist_to_xml);
	if (real != nullptr)
		real(node, xml, length);
	else
		nothingWritten(xml, length);
}

void plist_to_xml_free(char *xml)
{
	VOZE_PLIST_REAL(plist_to_xml_free);
	if (real != nullptr)
		real(xml);
}

void plist_to_bin(plist_t node, char **bin, uint32_t *length)
{
	VOZE_PLIST_REAL(plist_to_bin);
	if (real != nullptr)
		real(node, bin, length);
	else
		nothingWritten(bin, length);
}

void plist_to_bin_free(char *bin)
{
	VOZE_PLIST_REAL(plist_to_bin_free);
	if (real != nullptr)
		real(bin);
}

} // extern "C"
