#pragma once

#include "common/Object.h"
#include "common/runtime.h"

#include <cstring>
#include <utility>
#include <vector>

namespace voze
{

// A Lua value detached from any Lua state, carried by event messages and
// thread channels. Strings of up to 15 bytes live inline; longer strings and
// tables are shared, immutable objects, so copies only raise a count.
class Variant
{
public:
	static const int MAX_SMALL_STRING_LENGTH = 15;
	// Tables nested deeper than this are refused (they would exhaust the C
	// stack while converting, and no game needs them).
	static const int MAX_TABLE_DEPTH = 64;

	enum Type
	{
		UNKNOWN = 0,
		BOOLEAN,
		NUMBER,
		STRING,
		SMALLSTRING,
		LUSERDATA,
		FUSERDATA,
		NIL,
		TABLE
	};

	class SharedString : public Object
	{
	public:
		SharedString(const char *string, size_t len);
		~SharedString() override;
		char *string;
		size_t len;
	};

	class SharedTable : public Object
	{
	public:
		explicit SharedTable(std::vector<std::pair<Variant, Variant>> *table) : table(table) {}
		~SharedTable() override { delete table; }
		std::vector<std::pair<Variant, Variant>> *table;
	};

	union Data
	{
		bool boolean;
		double number;
		SharedString *string;
		void *userdata;
		SharedTable *table;
		struct
		{
			char str[MAX_SMALL_STRING_LENGTH];
			uint8_t len;
		} smallstring;
	};

	Variant();
	Variant(bool boolean);
	Variant(double number) : type(NUMBER), udatatype(INVALID_ID) { data.number = number; }
	Variant(const char *string, size_t len);
	Variant(void *userdata);
	Variant(voze::Type udatatype, void *userdata);
	Variant(std::vector<std::pair<Variant, Variant>> *table);
	// Copies, moves and destruction are inline: events and channels pass
	// values around by the million.
	Variant(const Variant &v) : type(v.type), udatatype(v.udatatype), data(v.data) { acquire(); }
	Variant(Variant &&v) noexcept : type(v.type), udatatype(v.udatatype), data(v.data) { v.type = NIL; }
	~Variant() { release(); }

	Variant &operator=(const Variant &v);
	Variant &operator=(Variant &&v) noexcept
	{
		if (this != &v)
		{
			release();
			type = v.type;
			udatatype = v.udatatype;
			data = v.data;
			v.type = NIL;
		}
		return *this;
	}

	Type getType() const { return type; }
	const Data &getData() const { return data; }
	voze::Type getUserdataType() const { return udatatype; }

	// Never raises: values that cannot be carried give UNKNOWN. Objects bound
	// to their Lua state (see setStateBoundCheck) are carried only with
	// sameState: the value comes back out in the state it was taken from.
	static Variant fromLua(lua_State *L, int n, bool allowTables = true, bool sameState = false);
	// For callers about to reject a value that gave UNKNOWN: raises the more
	// telling error when there is one (a released object, an object that must
	// stay in its state, also inside tables), else returns.
	static void explainUnknown(lua_State *L, int n, bool sameState = false);
	void toLua(lua_State *L) const;

	static Variant nil();

private:
	static Variant fromLuaImpl(lua_State *L, int n, bool allowTables, bool sameState, std::vector<const void *> &path);
	// Only strings, tables and objects hold references; the checks stay
	// inline so plain values cost nothing in queues and channels.
	bool counted() const { return type == STRING || type == TABLE || type == FUSERDATA; }
	void release()
	{
		if (counted())
			releaseCounted();
		type = NIL;
	}
	void acquire()
	{
		if (counted())
			acquireCounted();
	}
	void releaseCounted();
	void acquireCounted();

	Type type;
	voze::Type udatatype;
	Data data;
};

} // voze
