/*
 * Looks strings up by hashing into an open-addressed table with twice as many slots as values, and
 * values by direct index into an array of strings. add fills both sides. No entry is ever removed,
 * so an unset slot is enough to end a string search.
 */
#pragma once

#include <cstdio>
#include <cstring>

namespace voze
{

// Fixed-size two-way map between enumeration values and their Lua names.
// Keys must outlive the map (in practice they are string literals).
template <typename T, unsigned SIZE>
class StringMap
{
public:
	struct Entry
	{
		const char *key;
		T value;
	};

	StringMap() {}

	StringMap(const Entry *entries, unsigned num)
	{
		for (unsigned i = 0; i < num; ++i)
			add(entries[i].key, entries[i].value);
	}

	template <unsigned N>
	StringMap(const Entry (&entries)[N]) : StringMap(entries, N) {}

	bool find(const char *key, T &t) const
	{
		unsigned str_hash = djb2(key);
		for (unsigned i = 0; i < MAX; ++i)
		{
			// With SIZE 4 there are 8 slots: "a" hashes to 177670, so probing starts at slot 6,
			// goes on to 7 and wraps to 0.
			unsigned idx = (str_hash + i) % MAX;
			if (!records[idx].set)
				return false;
			if (std::strcmp(records[idx].key, key) == 0)
			{
				t = records[idx].value;
				return true;
			}
		}
		return false;
	}

	bool find(T key, const char *&str) const
	{
		unsigned index = (unsigned) key;
		// A negative value becomes a huge unsigned number, so this one comparison rejects both
		// ends of the range.
		if (index >= SIZE)
			return false;
		if (reverse[index] != nullptr)
		{
			str = reverse[index];
			return true;
		}
		return false;
	}

	bool add(const char *key, T value)
	{
		unsigned str_hash = djb2(key);
		bool inserted = false;
		for (unsigned i = 0; i < MAX; ++i)
		{
			unsigned idx = (str_hash + i) % MAX;
			if (!records[idx].set)
			{
				inserted = true;
				records[idx].set = true;
				records[idx].key = key;
				records[idx].value = value;
				break;
			}
		}

		unsigned index = (unsigned) value;
		if (index >= SIZE)
		{
			printf("Constant %s out of bounds with %u!\n", key, index);
			return false;
		}
		reverse[index] = key;
		return inserted;
	}

	// Number of slots, twice the number of values.
	static constexpr unsigned slots() { return MAX; }

	static unsigned djb2(const char *key)
	{
		unsigned hash = 5381;
		// Going through signed char makes bytes above 127 hash alike whether plain char is signed
		// or not.
		for (const char *p = key; *p; ++p)
			hash = hash * 33 + (unsigned) (int) (signed char) *p;
		return hash;
	}

private:
	static const unsigned MAX = SIZE * 2;

	struct Record
	{
		const char *key = nullptr;
		T value = T();
		bool set = false;
	};

	Record records[MAX];
	const char *reverse[SIZE] = {};
};

} // voze
