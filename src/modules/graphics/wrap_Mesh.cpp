// Lua methods of Mesh, and the conversion of Lua values to vertex bytes.

#include "modules/graphics/wrap_Graphics.h"
#include "modules/graphics/opengl/Mesh.h"
#include "common/Data.h"

#include <cstring>
#include <limits>

namespace voze
{
namespace graphics
{

using opengl::Mesh;

// The index may count up through call arguments or point at pushed values: with idx equal to
// -components, idx + i runs up to -1, the top of the stack. Two floats move data on by 8 bytes and
// four bytes by 4, so callers pass the returned pointer on for the next attribute.
char *luax_writeAttributeData(lua_State *L, int idx, int type, int components, char *data)
{
	if (type == Mesh::DATA_FLOAT)
	{
		float *out = (float *) data;
		for (int i = 0; i < components; i++)
			out[i] = (float) luaL_optnumber(L, idx + i, 0.0);
		return data + sizeof(float) * components;
	}

	// Any type other than DATA_FLOAT is handled as one byte per component.
	uint8_t *out = (uint8_t *) data;
	// Missing and nil are tested first, so only they get the default; a value that is not a number
	// still raises. Numbers wrap: 300 is stored as 44 and -1 as 255.
	for (int i = 0; i < components; i++)
		out[i] = lua_isnoneornil(L, idx + i) ? 255 : luax_tobyte(luaL_checknumber(L, idx + i));
	return data + components;
}

// Leaves one number per component on the stack, the first one deepest, and expects the caller to
// have made room. Bytes come back unscaled, as 0 to 255.
const char *luax_readAttributeData(lua_State *L, int type, int components, const char *data)
{
	if (type == Mesh::DATA_FLOAT)
	{
		const float *in = (const float *) data;
		for (int i = 0; i < components; i++)
			lua_pushnumber(L, in[i]);
		return data + sizeof(float) * components;
	}

	const uint8_t *in = (const uint8_t *) data;
	for (int i = 0; i < components; i++)
		lua_pushnumber(L, in[i]);
	return data + components;
}

namespace
{

Mesh *luax_checkmesh(lua_State *L, int idx)
{
	return luax_checktype<Mesh>(L, idx, GRAPHICS_MESH_ID);
}

// Counts Lua values, not bytes: a format of two floats, two floats and four bytes gives 8,
// although such a vertex holds 20 bytes of data. Callers use it to reserve stack slots.
int totalComponents(const Mesh *t)
{
	int n = 0;
	for (const Mesh::AttribFormat &f : t->getVertexFormat())
		n += f.components;
	return n;
}

// Writes one whole vertex from the table at tidx (values at consecutive
// positions across all attributes) into data.
void writeVertexFromTable(lua_State *L, const Mesh *t, int tidx, char *data)
{
	// The table position of the current attribute's first component. Component counts of 2, 2 and
	// 4 start at positions 1, 3 and 5.
	int pos = 1;
	for (const Mesh::AttribFormat &f : t->getVertexFormat())
	{
		// tidx has to be an absolute index, because every push here would make a relative one
		// refer to another slot.
		for (int c = 0; c < f.components; c++)
			lua_rawgeti(L, tidx, pos + c);
		// The components are now the top values, hence the negative index. Positions absent from
		// the table were pushed as nil and take the defaults, so a short vertex table is accepted.
		data = luax_writeAttributeData(L, -f.components, f.type, f.components, data);
		lua_pop(L, f.components);
		pos += f.components;
	}
}

// A 1-based Lua index as a 0-based one (negative when out of range).
long checkIndex(lua_State *L, int idx)
{
	return luax_checkindex(L, idx);
}

// Argument 2 is either a Data object, copied as raw bytes in the mesh's own layout, or a table of
// vertex tables, converted one by one. Both ways map the vertex data, write, and unmap with the
// byte range they touched.
int w_Mesh_setVertices(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	long start = luax_optindex(L, 3, 1);
	size_t count = t->getVertexCount();
	size_t stride = t->getVertexStride();

	// A mesh without vertices rejects every start. Past this check count - start is at least 1, so
	// the subtractions below cannot wrap.
	if (start < 0 || (size_t) start >= count)
		return luaL_error(L, "Invalid vertex start index (must be between 1 and %d)", (int) count);

	size_t offset = (size_t) start * stride;

	if (luax_istype(L, 2, DATA_ID))
	{
		Data *d = luax_checktype<Data>(L, 2, DATA_ID);
		// Data that is too long is cut at the end of the mesh instead of raising. With 100
		// vertices, start 90 (0-based) and a stride of 20, at most 200 bytes are copied.
		size_t size = std::min(d->getSize(), (count - (size_t) start) * stride);
		char *bytes = (char *) t->mapVertexData();
		memcpy(bytes + offset, d->getData(), size);
		luax_catchexcept(L, [&]() { t->unmapVertexData(offset, size); });
		return 0;
	}

	luaL_checktype(L, 2, LUA_TTABLE);
	size_t n = luax_objlen(L, 2);
	// Unlike Data, a table that is too long raises, and it does so before mapping, so no vertex
	// has changed.
	if (n + (size_t) start > count)
		return luaL_error(L, "Too many vertices (expected at most %d, got %d)", (int) (count - (size_t) start), (int) n);

	// Room for one vertex is enough, since each pass of the loop pops all it pushed.
	luaL_checkstack(L, totalComponents(t) + 2, "too many vertex components");

	char *bytes = (char *) t->mapVertexData() + offset;
	for (size_t i = 0; i < n; i++)
	{
		lua_rawgeti(L, 2, (int) i + 1);
		luaL_checktype(L, -1, LUA_TTABLE);
		// lua_gettop gives the absolute index of the vertex table just pushed, as
		// writeVertexFromTable needs.
		writeVertexFromTable(L, t, lua_gettop(L), bytes + i * stride);
		lua_pop(L, 1);
	}

	luax_catchexcept(L, [&]() { t->unmapVertexData(offset, n * stride); });
	return 0;
}

// Converts the new vertex into the mesh's scratch buffer first and then hands that buffer to
// setVertex. The components come from a table in argument 3 or from the arguments starting there.
int w_Mesh_setVertex(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	long index = checkIndex(L, 2);
	char *data = (char *) t->getVertexScratchBuffer();

	luaL_checkstack(L, totalComponents(t) + 2, "too many vertex components");

	if (lua_istable(L, 3))
		writeVertexFromTable(L, t, 3, data);
	else
	{
		int idx = 3;
		char *out = data;
		for (const Mesh::AttribFormat &f : t->getVertexFormat())
		{
			// The output pointer and the argument index advance together: component counts of 2, 2
			// and 4 read arguments 3 to 4, 5 to 6 and 7 to 10.
			out = luax_writeAttributeData(L, idx, f.type, f.components, out);
			idx += f.components;
		}
	}

	luax_catchexcept(L, [&]() {
		// A negative index would become a huge size_t below. The message adds 1 to get back to
		// Lua's numbering.
		if (index < 0)
			throw Exception("Invalid vertex index: %ld", index + 1);
		t->setVertex((size_t) index, data, t->getVertexStride());
	});
	return 0;
}

int w_Mesh_getVertex(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	long index = checkIndex(L, 2);
	// Only the address is taken here; the bytes are valid after the getVertex call below has
	// filled the buffer, which setVertex shares.
	const char *data = (const char *) t->getVertexScratchBuffer();

	luax_catchexcept(L, [&]() {
		if (index < 0)
			throw Exception("Invalid vertex index: %ld", index + 1);
		t->getVertex((size_t) index, t->getVertexScratchBuffer(), t->getVertexStride());
	});

	luaL_checkstack(L, totalComponents(t), "too many vertex components");
	int n = 0;
	for (const Mesh::AttribFormat &f : t->getVertexFormat())
	{
		data = luax_readAttributeData(L, f.type, f.components, data);
		n += f.components;
	}
	return n;
}

// The attribute's type and component count are looked up before any value is read, because they
// decide how many arguments from the fourth on are used and how they are stored.
int w_Mesh_setVertexAttribute(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	long index = checkIndex(L, 2);
	int attrib = luax_checkindex(L, 3);

	int components = 0;
	Mesh::DataType type = Mesh::DATA_FLOAT;
	luax_catchexcept(L, [&]() {
		if (index < 0 || (size_t) index >= t->getVertexCount())
			throw Exception("Invalid vertex index: %ld", index + 1);
		type = t->getAttributeInfo(attrib, components);
	});

	// Holds four floats, so an attribute may have no more than four components.
	char data[sizeof(float) * 4];
	luax_writeAttributeData(L, 4, type, components, data);

	luax_catchexcept(L, [&]() { t->setVertexAttribute((size_t) index, attrib, data, sizeof(data)); });
	return 0;
}

int w_Mesh_getVertexAttribute(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	long index = checkIndex(L, 2);
	int attrib = luax_checkindex(L, 3);

	int components = 0;
	Mesh::DataType type = Mesh::DATA_FLOAT;
	char data[sizeof(float) * 4];
	luax_catchexcept(L, [&]() {
		if (index < 0)
			throw Exception("Invalid vertex index: %ld", index + 1);
		t->getVertexAttribute((size_t) index, attrib, data, sizeof(data));
		// The raw bytes say nothing about their layout, so the type and count are fetched too, for
		// decoding them.
		type = t->getAttributeInfo(attrib, components);
	});

	luax_readAttributeData(L, type, components, data);
	return components;
}

int w_Mesh_getVertexCount(lua_State *L)
{
	lua_pushinteger(L, (lua_Integer) luax_checkmesh(L, 1)->getVertexCount());
	return 1;
}

int w_Mesh_getVertexFormat(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	const std::vector<Mesh::AttribFormat> &format = t->getVertexFormat();

	lua_createtable(L, (int) format.size(), 0);
	for (size_t i = 0; i < format.size(); i++)
	{
		const char *tname = nullptr;
		if (!Mesh::getConstant(format[i].type, tname))
			return luaL_error(L, "Unknown vertex attribute data type.");

		// One { name, type name, component count } entry per attribute. Each lua_rawseti pops its
		// value, so -2 is this inner table for the three fields and the outer table for the last
		// call.
		lua_createtable(L, 3, 0);
		luax_pushstring(L, format[i].name);
		lua_rawseti(L, -2, 1);
		lua_pushstring(L, tname);
		lua_rawseti(L, -2, 2);
		lua_pushinteger(L, format[i].components);
		lua_rawseti(L, -2, 3);
		lua_rawseti(L, -2, (int) i + 1);
	}
	return 1;
}

int w_Mesh_setAttributeEnabled(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	std::string name = luax_checkstring(L, 2);
	bool enable = luax_toboolean(L, 3);
	luax_catchexcept(L, [&]() { t->setAttributeEnabled(name, enable); });
	return 0;
}

int w_Mesh_isAttributeEnabled(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	std::string name = luax_checkstring(L, 2);
	bool enabled = false;
	luax_catchexcept(L, [&]() { enabled = t->isAttributeEnabled(name); });
	luax_pushboolean(L, enabled);
	return 1;
}

int w_Mesh_attachAttribute(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	std::string name = luax_checkstring(L, 2);
	Mesh *other = luax_checkmesh(L, 3);
	luax_catchexcept(L, [&]() { t->attachAttribute(name, other); });
	return 0;
}

int w_Mesh_flush(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	luax_catchexcept(L, [&]() { t->flush(); });
	return 0;
}

// A 1-based vertex map value as a 0-based index.
uint32_t checkMapValue(lua_State *L, int idx)
{
	lua_Number v = luaL_checknumber(L, idx);
	// Written as a negated range test so that NaN is rejected as well.
	if (!(v >= 1 && v <= 4294967296.0))
		luaL_error(L, "Invalid vertex map value: %f", v);
	// The upper limit, 4294967296, does not fit 32 bits, so 1 is subtracted in 64 bits: it becomes
	// 4294967295, while 1 becomes 0 and 3.7 becomes 2.
	return (uint32_t) ((uint64_t) v - 1);
}

int w_Mesh_setVertexMap(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);

	// No map at all is a separate call from an empty table, which goes on to setVertexMap with an
	// empty vector.
	if (lua_isnoneornil(L, 2))
	{
		t->setVertexMap();
		return 0;
	}

	std::vector<uint32_t> map;
	if (lua_istable(L, 2))
	{
		size_t n = luax_objlen(L, 2);
		luax_catchexcept(L, [&]() { map.reserve(n); });
		for (size_t i = 0; i < n; i++)
		{
			lua_rawgeti(L, 2, (int) i + 1);
			map.push_back(checkMapValue(L, -1));
			lua_pop(L, 1);
		}
	}
	else
	{
		// Separate arguments: all those after the mesh are map values, so the first is at stack
		// index 2.
		int n = lua_gettop(L) - 1;
		map.reserve((size_t) n);
		for (int i = 0; i < n; i++)
			map.push_back(checkMapValue(L, i + 2));
	}

	luax_catchexcept(L, [&]() { t->setVertexMap(map); });
	return 0;
}

int w_Mesh_getVertexMap(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	std::vector<uint32_t> map;
	bool used = false;
	luax_catchexcept(L, [&]() { used = t->getVertexMap(map); });

	if (!used)
	{
		lua_pushnil(L);
		return 1;
	}

	lua_createtable(L, (int) map.size(), 0);
	for (size_t i = 0; i < map.size(); i++)
	{
		// Adding 1 as a lua_Number keeps the largest index, 4294967295, from wrapping to 0.
		lua_pushnumber(L, (lua_Number) map[i] + 1);
		lua_rawseti(L, -2, (int) i + 1);
	}
	return 1;
}

int w_Mesh_setTexture(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	if (lua_isnoneornil(L, 2))
		t->setTexture();
	else
		t->setTexture(luax_checktexture(L, 2));
	return 0;
}

int w_Mesh_getTexture(lua_State *L)
{
	// A mesh without a texture returns no value, rather than passing null to luax_pushtexture,
	// which raises for anything but an Image or Canvas.
	Texture *tex = luax_checkmesh(L, 1)->getTexture();
	if (tex == nullptr)
		return 0;
	luax_pushtexture(L, tex);
	return 1;
}

int w_Mesh_setDrawMode(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	const char *str = luaL_checkstring(L, 2);
	Mesh::DrawMode mode;
	// mode has no initial value and is read only after the lookup has succeeded.
	if (!Mesh::getConstant(str, mode))
		return luaL_error(L, "Invalid mesh draw mode: %s", str);
	t->setDrawMode(mode);
	return 0;
}

int w_Mesh_getDrawMode(lua_State *L)
{
	const char *str = nullptr;
	if (!Mesh::getConstant(luax_checkmesh(L, 1)->getDrawMode(), str))
		return luaL_error(L, "Unknown mesh draw mode.");
	lua_pushstring(L, str);
	return 1;
}

int w_Mesh_setDrawRange(lua_State *L)
{
	Mesh *t = luax_checkmesh(L, 1);
	if (lua_isnoneornil(L, 2))
	{
		t->setDrawRange();
		return 0;
	}

	// Both ends are kept 0-based and inclusive of Lua's numbering; getDrawRange adds 1 to each on
	// the way back.
	int min = luax_checkindex(L, 2);
	int max = luax_checkindex(L, 3);
	luax_catchexcept(L, [&]() { t->setDrawRange(min, max); });
	return 0;
}

int w_Mesh_getDrawRange(lua_State *L)
{
	int min = 0, max = 0;
	if (!luax_checkmesh(L, 1)->getDrawRange(min, max))
		return 0;
	lua_pushinteger(L, min + 1);
	lua_pushinteger(L, max + 1);
	return 2;
}

// The names scripts call, each tied to its function. The null pair ends the list and must stay
// last.
const luaL_Reg w_Mesh_functions[] = {
	{ "setVertices", w_Mesh_setVertices },
	{ "setVertex", w_Mesh_setVertex },
	{ "getVertex", w_Mesh_getVertex },
	{ "setVertexAttribute", w_Mesh_setVertexAttribute },
	{ "getVertexAttribute", w_Mesh_getVertexAttribute },
	{ "getVertexCount", w_Mesh_getVertexCount },
	{ "getVertexFormat", w_Mesh_getVertexFormat },
	{ "setAttributeEnabled", w_Mesh_setAttributeEnabled },
	{ "isAttributeEnabled", w_Mesh_isAttributeEnabled },
	{ "attachAttribute", w_Mesh_attachAttribute },
	{ "flush", w_Mesh_flush },
	{ "setVertexMap", w_Mesh_setVertexMap },
	{ "getVertexMap", w_Mesh_getVertexMap },
	{ "setTexture", w_Mesh_setTexture },
	{ "getTexture", w_Mesh_getTexture },
	{ "setDrawMode", w_Mesh_setDrawMode },
	{ "getDrawMode", w_Mesh_getDrawMode },
	{ "setDrawRange", w_Mesh_setDrawRange },
	{ "getDrawRange", w_Mesh_getDrawRange },
	{ nullptr, nullptr }
};

} // anonymous namespace

// Registers under the same type id that luax_checkmesh asks for, so the two have to change
// together.
int luaopen_mesh(lua_State *L)
{
	return luax_register_type(L, GRAPHICS_MESH_ID, "Mesh", w_Mesh_functions, nullptr);
}

} // graphics
} // voze
