// Lua methods of Shader: sending values to the game's uniforms, warnings and
// uniform queries.

#include "modules/graphics/wrap_Graphics.h"
#include "modules/graphics/opengl/Shader.h"
#include "modules/graphics/Graphics.h"

#include <algorithm>

namespace voze
{
namespace graphics
{

using opengl::Shader;

namespace
{

Shader *luax_checkshader(lua_State *L, int idx)
{
	return luax_checktype<Shader>(L, idx, GRAPHICS_SHADER_ID);
}

// Looks the uniform up by name and raises a Lua error when the shader has none. luaL_error does
// not return, so callers can use the result without a null check.
const Shader::UniformInfo *checkUniform(lua_State *L, Shader *shader, const char *name)
{
	const Shader::UniformInfo *info = shader->getUniformInfo(name);
	if (info == nullptr)
		luaL_error(L, "Shader uniform '%s' does not exist.\nA common error is to define but not use the variable.", name);
	return info;
}

// Values are given from index 3 on; at least one is required and no more
// than the uniform's array can hold are used.
int valueCount(lua_State *L, const Shader::UniformInfo *info)
{
	// Index 1 is the shader and index 2 the name, so five stack entries mean three values. With no
	// value at all the count is still 1, which makes the reader look at index 3 and raise the
	// argument error there.
	int count = std::max(lua_gettop(L) - 2, 1);
	return std::min(count, (int) std::max(info->count, 1));
}

// Packs count Lua values into one flat array without gaps, value i starting at i * components.
// Single-component uniforms take plain numbers, the others one table per value: two tables of
// three numbers fill values[0] to values[2] and values[3] to values[5].
template <typename T>
void readNumbers(lua_State *L, const Shader::UniformInfo *info, int count, std::vector<T> &values)
{
	int components = info->components;
	values.resize((size_t) count * components);

	for (int i = 0; i < count; i++)
	{
		int idx = 3 + i;
		if (components == 1)
			values[i] = (T) luaL_checknumber(L, idx);
		else
		{
			luaL_checktype(L, idx, LUA_TTABLE);
			for (int k = 0; k < components; k++)
			{
				// Each element is popped before the next is fetched, so the Lua stack stays level
				// however many values are read.
				lua_rawgeti(L, idx, k + 1);
				values[i * components + k] = (T) luax_checknumberelement(L, -1, idx, k + 1);
				lua_pop(L, 1);
			}
		}
	}
}

// Serves send and sendColor; colors turns on the conversion from 0-255 components. The scratch
// vector comes from the shader and is shared with the boolean and matrix paths, so its contents
// count only until the next of these calls.
int sendFloats(lua_State *L, Shader *shader, const Shader::UniformInfo *info, bool colors)
{
	int count = valueCount(L, info);
	std::vector<float> &values = shader->getScratchFloats();
	readNumbers(L, info, count, values);

	// Works in place on the numbers just read: 255 becomes 1.0 and 51 becomes 0.2, alpha included.
	if (colors)
	{
		int components = info->components;
		for (int i = 0; i < count; i++)
		{
			float *c = &values[(size_t) i * components];
			for (int k = 0; k < components; k++)
				c[k] /= 255.0f;

			if (isGammaCorrect())
			{
				// The gamma curve applies to the first three components; a fourth one, alpha,
				// stays as scaled. The fixed 3 relies on sendColor refusing smaller uniforms,
				// since c would otherwise run into the next value.
				for (int k = 0; k < 3; k++)
					c[k] = gammaToLinear(c[k]);
			}
		}
	}

	luax_catchexcept(L, [&]() { shader->sendFloats(info, values.data(), count); });
	return 0;
}

// Same path as the floats but through the int scratch vector. The cast in readNumbers cuts
// fractions off, so 2.9 is sent as 2.
int sendInts(lua_State *L, Shader *shader, const Shader::UniformInfo *info)
{
	int count = valueCount(L, info);
	std::vector<int> &values = shader->getScratchInts();
	readNumbers(L, info, count, values);
	luax_catchexcept(L, [&]() { shader->sendInts(info, values.data(), count); });
	return 0;
}

// Booleans travel as 0.0 or 1.0 through the float upload. The type checks are strict because
// lua_toboolean alone would take nil for false and the number 0 for true.
int sendBooleans(lua_State *L, Shader *shader, const Shader::UniformInfo *info)
{
	int count = valueCount(L, info);
	int components = info->components;
	std::vector<float> &values = shader->getScratchFloats();
	values.resize((size_t) count * components);

	for (int i = 0; i < count; i++)
	{
		int idx = 3 + i;
		if (components == 1)
		{
			luaL_checktype(L, idx, LUA_TBOOLEAN);
			values[i] = (float) lua_toboolean(L, idx);
		}
		else
		{
			luaL_checktype(L, idx, LUA_TTABLE);
			for (int k = 0; k < components; k++)
			{
				lua_rawgeti(L, idx, k + 1);
				luax_checktypeelement(L, -1, idx, k + 1, LUA_TBOOLEAN);
				values[i * components + k] = (float) lua_toboolean(L, -1);
				lua_pop(L, 1);
			}
		}
	}

	luax_catchexcept(L, [&]() { shader->sendFloats(info, values.data(), count); });
	return 0;
}

// Here components is the side length n, so one matrix takes n * n floats, 16 for n = 4. A table
// may be flat or nested: for n = 2 both {1, 2, 3, 4} and {{1, 2}, {3, 4}} are stored as 1, 2, 3,
// 4, column by column.
int sendMatrices(lua_State *L, Shader *shader, const Shader::UniformInfo *info)
{
	int count = valueCount(L, info);
	int n = info->components;
	int elements = n * n;

	std::vector<float> &values = shader->getScratchFloats();
	values.resize((size_t) count * elements);

	for (int i = 0; i < count; i++)
	{
		int idx = 3 + i;
		luaL_checktype(L, idx, LUA_TTABLE);

		// The first element alone decides the form, separately for each matrix, so one call may
		// mix flat and nested tables. Later elements of the other kind fail their own type check.
		lua_rawgeti(L, idx, 1);
		bool nested = lua_istable(L, -1);
		lua_pop(L, 1);

		float *m = &values[(size_t) i * elements];
		if (nested)
		{
			// Table c holds column c.
			for (int c = 0; c < n; c++)
			{
				lua_rawgeti(L, idx, c + 1);
				luax_checktypeelement(L, -1, idx, c + 1, LUA_TTABLE);
				for (int r = 0; r < n; r++)
				{
					lua_rawgeti(L, -1, r + 1);
					// For n = 3, row 2 of column 1 lands at 1 * 3 + 2 = 5.
					m[c * n + r] = (float) luax_checknumberelement(L, -1, idx, c + 1);
					lua_pop(L, 1);
				}
				lua_pop(L, 1);
			}
		}
		else
		{
			for (int k = 0; k < elements; k++)
			{
				lua_rawgeti(L, idx, k + 1);
				m[k] = (float) luax_checknumberelement(L, -1, idx, k + 1);
				lua_pop(L, 1);
			}
		}
	}

	luax_catchexcept(L, [&]() { shader->sendMatrices(info, values.data(), count); });
	return 0;
}

int w_Shader_getWarnings(lua_State *L)
{
	Shader *shader = luax_checkshader(L, 1);
	luax_pushstring(L, shader->getWarnings());
	return 1;
}

// The uniform's declared type, not the type of the Lua value, picks the reader, and the reader
// then checks that the values fit. That is why one function can stand behind several Lua names.
int w_Shader_send(lua_State *L)
{
	Shader *shader = luax_checkshader(L, 1);
	const char *name = luaL_checkstring(L, 2);
	const Shader::UniformInfo *info = checkUniform(L, shader, name);

	switch (info->baseType)
	{
	case Shader::UNIFORM_FLOAT:
		return sendFloats(L, shader, info, false);
	case Shader::UNIFORM_MATRIX:
		return sendMatrices(L, shader, info);
	case Shader::UNIFORM_INT:
		return sendInts(L, shader, info);
	case Shader::UNIFORM_BOOL:
		return sendBooleans(L, shader, info);
	case Shader::UNIFORM_SAMPLER:
	{
		// Just index 3 is read, so a sampler takes one texture per call and further arguments are
		// ignored.
		Texture *texture = luax_checktexture(L, 3);
		luax_catchexcept(L, [&]() { shader->sendTexture(info, texture); });
		return 0;
	}
	default:
		return luaL_error(L, "Unknown variable type for shader uniform '%s", name);
	}
}

int w_Shader_sendColor(lua_State *L)
{
	Shader *shader = luax_checkshader(L, 1);
	const char *name = luaL_checkstring(L, 2);
	const Shader::UniformInfo *info = checkUniform(L, shader, name);

	// Runs before a value is read. Testing the base type as well keeps out matrices and integer
	// vectors, whose component count alone could pass.
	if (info->baseType != Shader::UNIFORM_FLOAT || info->components < 3)
		return luaL_error(L, "sendColor can only be used on vec3 or vec4 uniforms.");

	return sendFloats(L, shader, info, true);
}

// Returns the type name, component count and array count. A name the shader does not know gives
// three nils instead of the error send raises, so a script can probe for a uniform.
int w_Shader_getExternVariable(lua_State *L)
{
	Shader *shader = luax_checkshader(L, 1);
	const char *name = luaL_checkstring(L, 2);

	int components = 0;
	int count = 0;
	Shader::UniformType type = shader->getExternVariable(name, components, count);

	if (type == Shader::UNIFORM_UNKNOWN)
	{
		lua_pushnil(L);
		lua_pushnil(L);
		lua_pushnil(L);
		return 3;
	}

	const char *typestr = nullptr;
	if (!Shader::getConstant(type, typestr))
		return luaL_error(L, "Unknown extern variable type name.");

	lua_pushstring(L, typestr);
	lua_pushinteger(L, components);
	lua_pushinteger(L, count);
	return 3;
}

// The null pair marks the end of the table, so new entries have to go before it.
const luaL_Reg w_Shader_functions[] = {
	{ "getWarnings", w_Shader_getWarnings },
	{ "send", w_Shader_send },
	{ "sendColor", w_Shader_sendColor },
	// Older names, all the same function now that send checks the type.
	{ "sendInt", w_Shader_send },
	{ "sendBoolean", w_Shader_send },
	{ "sendFloat", w_Shader_send },
	{ "sendMatrix", w_Shader_send },
	{ "sendTexture", w_Shader_send },
	{ "getExternVariable", w_Shader_getExternVariable },
	{ nullptr, nullptr }
};

} // anonymous namespace

int luaopen_shader(lua_State *L)
{
	return luax_register_type(L, GRAPHICS_SHADER_ID, "Shader", w_Shader_functions, nullptr);
}

} // graphics
} // voze
