/*
 * Builds GLSL programs from a vertex and a pixel source, feeds their uniforms and keeps track of
 * which texture unit each sampler uses. Loading resolves empty stages to the default code, then
 * takes either a kept program binary or a fresh compile and link, and both paths end in
 * finishLoad, which maps uniforms and attributes. A deferred shader stops before that and is built
 * by ensureLoaded on first need. Before a draw, checkSetBuiltinUniforms compares remembered values
 * with the state in gl and uploads what changed. The current shader and the per-unit counters are
 * shared by all shaders, while textures sent by name outlive a lost context and are sent again
 * after the next load.
 */
#include "modules/graphics/opengl/Shader.h"
#include "modules/graphics/opengl/Canvas.h"
#include "modules/graphics/Graphics.h"
#include "common/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace voze
{
namespace graphics
{
namespace opengl
{

Shader *Shader::current = nullptr;
Shader *Shader::defaultShader = nullptr;
Shader *Shader::defaultVideoShader = nullptr;
Shader::ShaderSource Shader::defaultCode[2][2];
Shader::ShaderSource Shader::defaultVideoCode[2][2];
std::vector<int> Shader::textureCounters;
int Shader::compileCount = 0;

namespace
{

// The built-in shaders are compiled and linked once per process: the linked
// program is kept as the driver's binary and given back to every later
// context (a restarted game, a new window mode, a rebuilt context), where
// compiling and linking would redo the same work. Drivers without program
// binaries compile every time.
struct ProgramBinary
{
	// The driver's own token for the layout of the bytes. It must go back to glProgramBinary
	// unchanged together with them.
	GLenum format = 0;
	std::vector<char> bytes;
	// Compile logs by stage. Loading a binary runs no compiler, so the logs have to be kept beside
	// it.
	std::string warnings[Shader::STAGE_MAX_ENUM];
};

// Keyed by the driver's renderer and both sources. Only the main thread
// makes GL calls, so this is not locked.
std::map<std::string, ProgramBinary> &builtinBinaries()
{
	// Made on the first call, so it does not depend on the order in which static objects are
	// constructed.
	static std::map<std::string, ProgramBinary> binaries;
	return binaries;
}

// The entry points alone are not enough: a driver may offer them and still report zero formats,
// and then no binary could be stored or loaded.
bool hasProgramBinaries()
{
	if (!(GLAD_GL_ES_VERSION_3_0 || GLAD_GL_VERSION_4_1) || glGetProgramBinary == nullptr || glProgramBinary == nullptr)
		return false;
	GLint formats = 0;
	glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
	return formats > 0;
}

// Compares the full text of both stages, so a pair counts as built-in through its content,
// whichever shader object it belongs to.
bool isBuiltinSource(const std::string &vertex, const std::string &pixel)
{
	for (int renderer = 0; renderer < 2; renderer++)
	{
		for (int gamma = 0; gamma < 2; gamma++)
		{
			for (const Shader::ShaderSource *code : { &Shader::defaultCode[renderer][gamma], &Shader::defaultVideoCode[renderer][gamma] })
			{
				// An unfilled slot has an empty vertex source and is passed over.
				if (!code->vertex.empty() && code->vertex == vertex && code->pixel == pixel)
					return true;
			}
		}
	}
	return false;
}

StringMap<Shader::ShaderStage, Shader::STAGE_MAX_ENUM>::Entry stageEntries[] = {
	{ "vertex", Shader::STAGE_VERTEX },
	{ "pixel", Shader::STAGE_PIXEL },
};
StringMap<Shader::ShaderStage, Shader::STAGE_MAX_ENUM> stageNames(stageEntries);

StringMap<Shader::UniformType, Shader::UNIFORM_MAX_ENUM>::Entry uniformTypeEntries[] = {
	{ "float", Shader::UNIFORM_FLOAT },
	{ "matrix", Shader::UNIFORM_MATRIX },
	{ "int", Shader::UNIFORM_INT },
	{ "bool", Shader::UNIFORM_BOOL },
	{ "image", Shader::UNIFORM_SAMPLER },
	{ "unknown", Shader::UNIFORM_UNKNOWN },
};
StringMap<Shader::UniformType, Shader::UNIFORM_MAX_ENUM> uniformTypes(uniformTypeEntries);

// The enum value on the right is also the slot number that load binds the name to before linking.
StringMap<OpenGL::VertexAttribID, OpenGL::ATTRIB_MAX_ENUM>::Entry attribNameEntries[] = {
	{ "VertexPosition", OpenGL::ATTRIB_POS },
	{ "VertexTexCoord", OpenGL::ATTRIB_TEXCOORD },
	{ "VertexColor", OpenGL::ATTRIB_COLOR },
	{ "ConstantColor", OpenGL::ATTRIB_CONSTANTCOLOR },
};
StringMap<OpenGL::VertexAttribID, OpenGL::ATTRIB_MAX_ENUM> attribNames(attribNameEntries);

StringMap<Shader::BuiltinUniform, Shader::BUILTIN_MAX_ENUM>::Entry builtinNameEntries[] = {
	{ "TransformMatrix", Shader::BUILTIN_TRANSFORM_MATRIX },
	{ "ProjectionMatrix", Shader::BUILTIN_PROJECTION_MATRIX },
	{ "TransformProjectionMatrix", Shader::BUILTIN_TRANSFORM_PROJECTION_MATRIX },
	{ "NormalMatrix", Shader::BUILTIN_NORMAL_MATRIX },
	{ "voze_PointSize", Shader::BUILTIN_POINT_SIZE },
	{ "voze_ScreenSize", Shader::BUILTIN_SCREEN_SIZE },
	{ "voze_VideoYChannel", Shader::BUILTIN_VIDEO_Y_CHANNEL },
	{ "voze_VideoCbChannel", Shader::BUILTIN_VIDEO_CB_CHANNEL },
	{ "voze_VideoCrChannel", Shader::BUILTIN_VIDEO_CR_CHANNEL },
};
StringMap<Shader::BuiltinUniform, Shader::BUILTIN_MAX_ENUM> builtinNames(builtinNameEntries);

// Whether the game's part of a stage (after the line directive that starts
// it) names the model-view matrices, which batched draws replace by the
// identity.
bool readsTransform(const std::string &code)
{
	// The last directive marks the start, so names that occur before it do not count. Without a
	// directive the whole text is searched.
	size_t start = code.rfind("\n#line ");
	if (start == std::string::npos)
		start = 0;
	// These are matched as substrings: "gl_ModelView" also finds gl_ModelViewMatrix and
	// gl_ModelViewProjectionMatrix. A longer name or a mention in a comment matches too, which
	// costs batching but never correctness.
	static const char *const names[] = { "TransformMatrix", "TransformProjectionMatrix", "NormalMatrix",
		                                 "gl_ModelView", "gl_NormalMatrix" };
	for (const char *name : names)
	{
		if (code.find(name, start) != std::string::npos)
			return true;
	}
	return false;
}

} // anonymous namespace

Shader::Shader(const ShaderSource &source, bool deferred) : shaderSource(source), deferred(deferred)
{
	// One empty stage is allowed, as resolveCode puts the default code in its place.
	if (source.vertex.empty() && source.pixel.empty())
		throw Exception("Cannot create shader: no source code!");

	// -1 is GL's value for "no such location", so uploads of built-ins are skipped until a program
	// has been mapped.
	for (GLint &b : builtinUniforms)
		b = -1;
	for (GLint &a : builtinAttributes)
		a = -1;

	// The counters and active-texture lists follow the context's unit count,
	// so they are sized in loadVolatile. Without a context the shader waits
	// for the next one.
	if (gl.isInitialized())
	{
		if (!loadVolatile())
			throw Exception("Cannot create shader.");
	}
}

Shader::~Shader()
{
	if (current == this)
		detach();
	// Also gives back this shader's share of the texture unit counters, which outlive it.
	unloadVolatile();
	boundRetainables.clear();
}

// Returns a shader object that the caller must delete. On a failed compile the object is deleted
// here before the exception leaves.
GLuint Shader::compileCode(ShaderStage stage, const std::string &code)
{
	GLenum glstage;
	const char *typestr = nullptr;

	if (!getConstant(stage, typestr))
		typestr = "";

	switch (stage)
	{
	case STAGE_VERTEX:
		glstage = GL_VERTEX_SHADER;
		break;
	case STAGE_PIXEL:
		glstage = GL_FRAGMENT_SHADER;
		break;
	default:
		throw Exception("Cannot create shader object: unknown shader type.");
	}

	// Old errors are cleared so that the glGetError below can speak only of glCreateShader.
	gl.drainErrors();
	GLuint shaderid = glCreateShader(glstage);
	if (shaderid == 0)
	{
		if (glGetError() == GL_INVALID_ENUM)
			throw Exception("Cannot create %s shader object: %s shaders not supported.", typestr, typestr);
		else
			throw Exception("Cannot create %s shader object.", typestr);
	}

	const char *src = code.c_str();
	GLint srclen = (GLint) code.length();
	glShaderSource(shaderid, 1, (const GLchar **) &src, &srclen);
	glCompileShader(shaderid);
	// Counted before the status is known, because a failed compile has used the compiler as well.
	++compileCount;

	GLint infologlen = 0;
	glGetShaderiv(shaderid, GL_INFO_LOG_LENGTH, &infologlen);
	if (infologlen > 0)
	{
		// One zeroed element more than the log needs, so the text is terminated even if the driver
		// writes nothing.
		std::vector<GLchar> infolog(infologlen + 1, 0);
		glGetShaderInfoLog(shaderid, infologlen, nullptr, infolog.data());
		std::string log(infolog.data());
		// The log is kept on success too, for getWarnings, and on failure it becomes the text of
		// the exception below.
		if (!log.empty())
			shaderWarnings[stage] = log;
	}

	GLint status = GL_FALSE;
	glGetShaderiv(shaderid, GL_COMPILE_STATUS, &status);
	if (status == GL_FALSE)
	{
		glDeleteShader(shaderid);
		throw Exception("Cannot compile %s shader code:\n%s", typestr, shaderWarnings[stage].c_str());
	}

	return shaderid;
}

// Rebuilds the uniform table from what the linker kept: a uniform that is declared but unused is
// usually not active and so is not found later.
void Shader::mapActiveUniforms()
{
	for (GLint &b : builtinUniforms)
		b = -1;
	uniforms.clear();

	// glUniform1i below acts on the program in use, so this one is bound for the length of the
	// scan and the earlier one is put back at the end.
	GLint activeprogram = 0;
	glGetIntegerv(GL_CURRENT_PROGRAM, &activeprogram);
	glUseProgram(program);

	GLint numuniforms = 0;
	glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &numuniforms);

	GLchar cname[256];
	const GLint bufsize = (GLint) sizeof(cname);

	for (int i = 0; i < numuniforms; i++)
	{
		GLsizei namelen = 0;
		GLenum gltype = 0;
		UniformInfo u;

		glGetActiveUniform(program, (GLuint) i, bufsize, &namelen, &u.count, &gltype, cname);
		u.name = std::string(cname, (size_t) std::max(namelen, 0));
		// Looked up under the name as GL reports it, before the array suffix is cut off. GL's own
		// gl_ uniforms are active but have location -1.
		u.location = glGetUniformLocation(program, u.name.c_str());

		switch (gltype)
		{
		case GL_INT:
		case GL_INT_VEC2:
		case GL_INT_VEC3:
		case GL_INT_VEC4:
			u.baseType = UNIFORM_INT;
			break;
		case GL_FLOAT:
		case GL_FLOAT_VEC2:
		case GL_FLOAT_VEC3:
		case GL_FLOAT_VEC4:
			u.baseType = UNIFORM_FLOAT;
			break;
		case GL_BOOL:
		case GL_BOOL_VEC2:
		case GL_BOOL_VEC3:
		case GL_BOOL_VEC4:
			u.baseType = UNIFORM_BOOL;
			break;
		case GL_FLOAT_MAT2:
		case GL_FLOAT_MAT3:
		case GL_FLOAT_MAT4:
		case GL_FLOAT_MAT2x3:
		case GL_FLOAT_MAT2x4:
		case GL_FLOAT_MAT3x2:
		case GL_FLOAT_MAT3x4:
		case GL_FLOAT_MAT4x2:
		case GL_FLOAT_MAT4x3:
			u.baseType = UNIFORM_MATRIX;
			break;
		case GL_SAMPLER_2D:
		case GL_SAMPLER_3D:
		case GL_SAMPLER_CUBE:
		case GL_SAMPLER_2D_SHADOW:
		case GL_SAMPLER_2D_ARRAY:
		case GL_INT_SAMPLER_2D:
		case GL_UNSIGNED_INT_SAMPLER_2D:
			u.baseType = UNIFORM_SAMPLER;
			break;
		default:
			u.baseType = UNIFORM_UNKNOWN;
			break;
		}

		// For vectors this is the length and for square matrices the side: vec3 and mat3 both give
		// 3. The send functions choose their glUniform variant by it.
		switch (gltype)
		{
		case GL_INT_VEC2:
		case GL_FLOAT_VEC2:
		case GL_BOOL_VEC2:
		case GL_FLOAT_MAT2:
			u.components = 2;
			break;
		case GL_INT_VEC3:
		case GL_FLOAT_VEC3:
		case GL_BOOL_VEC3:
		case GL_FLOAT_MAT3:
			u.components = 3;
			break;
		case GL_INT_VEC4:
		case GL_FLOAT_VEC4:
		case GL_BOOL_VEC4:
		case GL_FLOAT_MAT4:
			u.components = 4;
			break;
		default:
			u.components = 1;
			break;
		}

		// Samplers start at unit 0, which getTextureUnit does not hand out, so one that was never
		// sent does not read another sampler's texture.
		if (u.baseType == UNIFORM_SAMPLER && u.location != -1)
			glUniform1i(u.location, 0);

		// Arrays are reported with "[0]"; the game uses the bare name.
		if (u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "[0]") == 0)
			u.name.erase(u.name.size() - 3);

		// A built-in is recorded in both tables: here by its enum for fast feeding, and below by
		// its name like the others.
		BuiltinUniform builtin;
		if (getConstant(u.name.c_str(), builtin))
			builtinUniforms[builtin] = u.location;

		// Entries without a location could not be uploaded to, so lookups treat them as missing.
		if (u.location != -1)
			uniforms[u.name] = u;
	}

	glUseProgram((GLuint) activeprogram);
}

bool Shader::loadVolatile()
{
	if (!gl.isInitialized())
		return false;

	if (deferred)
	{
		// Whether draws batch is known from the source alone, so the first
		// frame batches as it would with the program made.
		const std::string *vertexcode, *pixelcode;
		// Called for its effect on batchable; the two pointers are not used here.
		resolveCode(vertexcode, pixelcode);
		loadPending = true;
		if (current == this)
		{
			// Current again in the new context, as a made program would be.
			current = nullptr;
			// The program is still 0, so this binds none: it counts the switch and passes
			// batchable on to gl.
			useProgram(false, true);
		}
		return true;
	}

	load();
	return true;
}

// The pointers lead into this shader's own strings or the static defaults, so they hold as long as
// the shader lives and those are not changed.
void Shader::resolveCode(const std::string *&vertex, const std::string *&pixel)
{
	const ShaderSource &defaults = defaultCode[gl.isGLES() ? 1 : 0][isGammaCorrect() ? 1 : 0];
	vertex = shaderSource.vertex.empty() ? &defaults.vertex : &shaderSource.vertex;
	pixel = shaderSource.pixel.empty() ? &defaults.pixel : &shaderSource.pixel;
	// The vertex stage is compared by content, so a game that passes the default text itself still
	// gets batching.
	batchable = *vertex == defaults.vertex && !readsTransform(*pixel);
}

// Reached from draws and queries, which expect no exception, so a failure is printed and the
// program stays 0.
void Shader::loadDeferred()
{
	// Cleared before loading: resendTextures comes back through ensureLoaded, which would
	// otherwise start a second load, and a failed load would be tried again at each draw.
	loadPending = false;
	if (!gl.isInitialized())
		return;
	try
	{
		load();
	}
	catch (const std::exception &e)
	{
		printf("Could not create the default shaders: %s\n", e.what());
		// Batching had been turned on in expectation of the program, so it is taken back now that
		// there is none.
		if (current == this)
			gl.setBatchShader(false);
	}
}

// Throws when compiling or linking fails, with the GL objects made so far deleted and program at
// 0.
void Shader::load()
{
	// A new program starts with zeroed uniforms, so what was sent to an earlier one is forgotten.
	// The invalid screen parameters alone make the next checkSetBuiltinUniforms go past its early
	// exit.
	lastCanvas = nullptr;
	screenParamsValid = false;
	lastPointSize = -1.0f;
	sentTransformVersion = 0;
	sentProjectionVersion = 0;

	// Unit 0 is left out, so index i stands for unit i + 1: with 16 units there are 15 entries,
	// for units 1 to 15.
	int units = std::max(gl.getMaxTextureUnits() - 1, 0);
	// Grown but never shrunk or cleared here, since other live shaders have their counts in it.
	if ((int) textureCounters.size() < units)
		textureCounters.resize(units, 0);
	activeTexUnits.assign(units, 0);

	shaderWarnings.clear();

	const std::string *vertexptr, *pixelptr;
	resolveCode(vertexptr, pixelptr);
	const std::string &vertexcode = *vertexptr;
	const std::string &pixelcode = *pixelptr;

	// Stays empty for a game's own sources and for drivers without binaries. The later steps take
	// an empty key to mean that nothing is to be stored.
	std::string binaryKey;
	if (isBuiltinSource(vertexcode, pixelcode) && hasProgramBinaries())
	{
		const char *renderername = (const char *) glGetString(GL_RENDERER);
		// The zero bytes keep the parts apart: without them the sources "ab" and "c" would give
		// the same key as "a" and "bc".
		binaryKey = std::string(renderername != nullptr ? renderername : "") + '\0' + vertexcode + '\0' + pixelcode;
		if (loadBinary(binaryKey))
		{
			finishLoad();
			return;
		}
	}

	GLuint vertexshader = 0;
	GLuint pixelshader = 0;

	try
	{
		vertexshader = compileCode(STAGE_VERTEX, vertexcode);
		pixelshader = compileCode(STAGE_PIXEL, pixelcode);
	}
	catch (...)
	{
		// Only the vertex object can be left over, since a failing pixel compile deletes its own.
		if (vertexshader != 0)
			glDeleteShader(vertexshader);
		throw;
	}

	program = glCreateProgram();
	if (program == 0)
	{
		glDeleteShader(vertexshader);
		glDeleteShader(pixelshader);
		throw Exception("Cannot create shader program object.");
	}

	glAttachShader(program, vertexshader);
	glAttachShader(program, pixelshader);
	// The hint takes effect at the next link, so it has to be set before glLinkProgram.
	if (!binaryKey.empty() && glProgramParameteri != nullptr)
		glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);

	// Bindings also apply from the next link on. They give an attribute the same slot in each
	// program, so vertex data need not be set up differently per shader.
	for (int i = 0; i < (int) OpenGL::ATTRIB_MAX_ENUM; i++)
	{
		const char *name = nullptr;
		if (getConstant((OpenGL::VertexAttribID) i, name))
			glBindAttribLocation(program, i, (const GLchar *) name);
	}

	glLinkProgram(program);

	// GL keeps attached shader objects until the program itself goes, so they can be given up here
	// whether or not the link worked.
	glDeleteShader(vertexshader);
	glDeleteShader(pixelshader);

	GLint status = GL_FALSE;
	glGetProgramiv(program, GL_LINK_STATUS, &status);
	if (status == GL_FALSE)
	{
		GLint loglen = 0;
		glGetProgramiv(program, GL_INFO_LOG_LENGTH, &loglen);
		// With a log length of 0 this still makes two zero bytes, so the message ends in an empty
		// string and not in an invalid read.
		std::vector<GLchar> log(std::max(loglen, 1) + 1, 0);
		glGetProgramInfoLog(program, loglen, nullptr, log.data());

		glDeleteProgram(program);
		// Back to 0, so that ensureLoaded reports no program and unloadVolatile does not delete it
		// twice.
		program = 0;
		throw Exception("Cannot link shader program object:\n%s", log.data());
	}

	if (!binaryKey.empty())
		storeBinary(binaryKey);
	finishLoad();
}

// On true the program is linked and the caller only has to finish the load. On false program is 0
// and the caller compiles from source.
bool Shader::loadBinary(const std::string &key)
{
	auto it = builtinBinaries().find(key);
	if (it == builtinBinaries().end())
		return false;
	const ProgramBinary &binary = it->second;

	program = glCreateProgram();
	if (program == 0)
		return false;
	glProgramBinary(program, binary.format, binary.bytes.data(), (GLsizei) binary.bytes.size());
	GLint status = GL_FALSE;
	glGetProgramiv(program, GL_LINK_STATUS, &status);
	if (status == GL_FALSE)
	{
		// The driver refused its own binary (it may after an update of
		// itself): compile from the source instead, and keep that.
		gl.drainErrors();
		glDeleteProgram(program);
		program = 0;
		builtinBinaries().erase(it);
		return false;
	}
	// Puts the logs of the first compile back, so getWarnings answers as it would have after
	// compiling.
	for (int i = 0; i < (int) STAGE_MAX_ENUM; i++)
	{
		if (!binary.warnings[i].empty())
			shaderWarnings[(ShaderStage) i] = binary.warnings[i];
	}
	return true;
}

// Failing here does no harm to the program just linked: nothing is kept, and the next context
// compiles again.
void Shader::storeBinary(const std::string &key)
{
	GLint length = 0;
	glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
	if (length <= 0)
		return;
	ProgramBinary binary;
	binary.bytes.resize((size_t) length);
	GLsizei written = 0;
	glGetProgramBinary(program, length, &written, &binary.format, binary.bytes.data());
	if (written <= 0)
	{
		// Clears the error so that a later check does not take it for its own.
		gl.drainErrors();
		return;
	}
	// The driver may write less than the length it announced, and the exact size is what
	// glProgramBinary must be given.
	binary.bytes.resize((size_t) written);
	for (const auto &w : shaderWarnings)
		binary.warnings[w.first] = w.second;
	builtinBinaries()[key] = std::move(binary);
}

void Shader::finishLoad()
{
	mapActiveUniforms();

	// Attributes the linker dropped as unused get -1, which hasVertexAttrib reports as absent.
	for (int i = 0; i < (int) OpenGL::ATTRIB_MAX_ENUM; i++)
	{
		const char *name = nullptr;
		if (getConstant((OpenGL::VertexAttribID) i, name))
			builtinAttributes[i] = glGetAttribLocation(program, name);
	}

	// Textures the game sent live on after a context rebuild; the units are
	// handed out again by uniform name once the textures themselves exist
	// again (they may be reloaded after this shader).
	texturesNeedResend = !boundRetainables.empty();

	if (current == this)
	{
		// A deferred program's switch was counted when it was attached.
		current = nullptr;
		// mapActiveUniforms put the previous program back, so the new one has to be bound here
		// before its built-ins are fed.
		useProgram(false, !deferred);
		checkSetBuiltinUniforms();
	}
}

void Shader::releaseCompiler()
{
	// Mesa keeps its library of GLSL built-in functions, several megabytes,
	// from the first compile on; this hands it back (other drivers free what
	// they may). The C library keeps freed memory for itself unless asked to
	// return it.
	if (glReleaseShaderCompiler != nullptr)
		glReleaseShaderCompiler();
#ifdef __GLIBC__
	malloc_trim(0);
#endif
}

Shader *Shader::getDefaultVideoShader()
{
	// Compiled when the first video is drawn: most games never draw one.
	static bool failed = false;
	// A failed compile is remembered for the rest of the process, so it is not repeated for each
	// video frame. A missing context or missing source is not, and a later call tries again.
	if (defaultVideoShader != nullptr || failed || !gl.isInitialized())
		return defaultVideoShader;
	int renderer = gl.isGLES() ? 1 : 0;
	int gamma = isGammaCorrect() ? 1 : 0;
	const ShaderSource &code = defaultVideoCode[renderer][gamma];
	if (code.vertex.empty() || code.pixel.empty())
		return nullptr;
	try
	{
		// Not deferred, so compile errors surface in this constructor and are caught here.
		defaultVideoShader = new Shader(code);
	}
	catch (const std::exception &e)
	{
		failed = true;
		printf("Could not create the default shaders: %s\n", e.what());
	}
	return defaultVideoShader;
}

void Shader::unloadVolatile()
{
	// current is left pointing here on purpose: loadVolatile and finishLoad look for it and make
	// the shader current again in the next context.
	if (current == this && gl.isInitialized())
	{
		// Draws still waiting in the batch need this program, so they go out before it is unbound
		// and deleted.
		gl.flushBatch();
		glUseProgram(0);
		gl.setBatchShader(false);
	}

	// Without a context the old id names nothing any more and is simply forgotten.
	if (program != 0 && gl.isInitialized())
		glDeleteProgram(program);
	program = 0;
	loadPending = false;

	// Takes back the one count this shader holds on each unit it has a texture on, matching the
	// increment made when that unit was first filled.
	for (size_t i = 0; i < activeTexUnits.size(); i++)
	{
		if (activeTexUnits[i] > 0 && i < textureCounters.size())
			textureCounters[i] = std::max(textureCounters[i] - 1, 0);
	}

	// boundRetainables is not cleared with the rest: finishLoad finds it filled and has the
	// textures sent again.
	activeTexUnits.assign(activeTexUnits.size(), 0);
	texUnitPool.clear();
	uniforms.clear();
	for (GLint &b : builtinUniforms)
		b = -1;
	for (GLint &a : builtinAttributes)
		a = -1;
	// 0 means "no unit yet", which is unambiguous because units are handed out from 1.
	videoTextureUnits[0] = videoTextureUnits[1] = videoTextureUnits[2] = 0;
	shaderWarnings.clear();
}

void Shader::resendTextures()
{
	texturesNeedResend = false;

	// A copy: sending re-inserts into the map.
	std::map<std::string, StrongRef<Texture>> textures = boundRetainables;
	for (auto &entry : textures)
	{
		// A name the new program lacks is skipped but stays in boundRetainables.
		const UniformInfo *info = getUniformInfo(entry.first);
		if (info != nullptr && info->baseType == UNIFORM_SAMPLER && entry.second.get() != nullptr)
			sendTexture(info, entry.second.get());
	}
}

std::string Shader::getWarnings()
{
	// A deferred shader has no logs before it is built, so asking for them builds it.
	ensureLoaded();
	std::string warnings;
	const char *stagestr;

	for (const auto &warning : shaderWarnings)
	{
		if (getConstant(warning.first, stagestr))
			warnings += std::string(stagestr) + " shader:\n" + warning.second;
	}

	if (program != 0)
	{
		GLint loglen = 0;
		glGetProgramiv(program, GL_INFO_LOG_LENGTH, &loglen);
		if (loglen > 0)
		{
			std::vector<GLchar> log(loglen + 1, 0);
			glGetProgramInfoLog(program, loglen, nullptr, log.data());
			warnings += log.data();
		}
	}

	return warnings;
}

void Shader::attach(bool temporary)
{
	if (current == this)
		return;
	useProgram(temporary, true);
}

// A temporary switch serves uniform uploads, which read no textures, so it skips the rebinding
// below.
void Shader::useProgram(bool temporary, bool counted)
{
	if (gl.isInitialized())
	{
		if (program != 0)
			gl.useProgram(program, counted);
		else if (loadPending && counted)
			gl.countShaderSwitch();
	}
	// Set even without a context or program, so that a later load knows this shader is the one in
	// use.
	current = this;
	// A deferred program batches from the first draw, which makes it.
	gl.setBatchShader(batchable && (program != 0 || loadPending));

	if (!temporary && gl.isInitialized())
	{
		// Texture units may hold other textures since this was last in use.
		for (size_t i = 0; i < activeTexUnits.size(); i++)
		{
			if (activeTexUnits[i] > 0)
				gl.bindTextureToUnit(activeTexUnits[i], (int) i + 1, false);
		}
		// The loop leaves another unit active, and unit 0 is the one outside the shaders' pool.
		gl.setTextureUnit(0);
	}
}

// With a default shader, detaching means switching to it, so current becomes null only when there
// is none.
void Shader::detach()
{
	if (defaultShader != nullptr)
	{
		if (current != defaultShader)
			defaultShader->attach();
		return;
	}

	if (current != nullptr && gl.isInitialized())
		gl.useProgram(0);
	current = nullptr;
	gl.setBatchShader(false);
}

// The pointer leads into the uniform map, so it must not be kept across an unload or a reload,
// both of which clear that map.
const Shader::UniformInfo *Shader::getUniformInfo(const std::string &name)
{
	ensureLoaded();
	auto it = uniforms.find(name);
	if (it == uniforms.end())
		return nullptr;
	return &it->second;
}

// count is in array elements, not numbers: an ivec3 array with count 2 reads 6 ints from vec. The
// caller must supply that many.
void Shader::sendInts(const UniformInfo *info, const int *vec, int count)
{
	if (info->baseType != UNIFORM_INT && info->baseType != UNIFORM_BOOL)
		return;
	if (!gl.isInitialized())
		return;
	// Draws already made keep the values they were made with.
	gl.flushBatch();

	// glUniform acts on the program in use, so this shader is made current for the call. The flush
	// comes first so that waiting draws go out under the shader they were made with.
	TemporaryAttacher attacher(this);
	switch (info->components)
	{
	case 4:
		glUniform4iv(info->location, count, vec);
		break;
	case 3:
		glUniform3iv(info->location, count, vec);
		break;
	case 2:
		glUniform2iv(info->location, count, vec);
		break;
	case 1:
	default:
		glUniform1iv(info->location, count, vec);
		break;
	}
}

void Shader::sendFloats(const UniformInfo *info, const float *vec, int count)
{
	// Bools are accepted here too, since GL turns 0.0 into false and any other value into true.
	if (info->baseType != UNIFORM_FLOAT && info->baseType != UNIFORM_BOOL)
		return;
	if (!gl.isInitialized())
		return;
	// Draws already made keep the values they were made with.
	gl.flushBatch();

	TemporaryAttacher attacher(this);
	switch (info->components)
	{
	case 4:
		glUniform4fv(info->location, count, vec);
		break;
	case 3:
		glUniform3fv(info->location, count, vec);
		break;
	case 2:
		glUniform2fv(info->location, count, vec);
		break;
	case 1:
	default:
		glUniform1fv(info->location, count, vec);
		break;
	}
}

// Here components is the side of the matrix and count the number of matrices: two mat4 read 32
// floats. GL_FALSE means the values are taken column by column.
void Shader::sendMatrices(const UniformInfo *info, const float *m, int count)
{
	if (info->baseType != UNIFORM_MATRIX)
		return;
	if (!gl.isInitialized())
		return;
	// Draws already made keep the values they were made with.
	gl.flushBatch();

	TemporaryAttacher attacher(this);
	switch (info->components)
	{
	case 2:
		glUniformMatrix2fv(info->location, count, GL_FALSE, m);
		break;
	case 3:
		glUniformMatrix3fv(info->location, count, GL_FALSE, m);
		break;
	case 4:
	default:
		glUniformMatrix4fv(info->location, count, GL_FALSE, m);
		break;
	}
}

void Shader::sendTextureUnit(const UniformInfo *info, GLuint handle, Texture *texture)
{
	// Asked for first, because it throws when no unit is left, and at this point nothing has been
	// flushed or rebound.
	int texunit = getTextureUnit(info->name);

	gl.flushBatch();
	TemporaryAttacher attacher(this);

	gl.bindTextureToUnit(handle, texunit, true);
	glUniform1i(info->location, texunit);

	size_t index = (size_t) texunit - 1;
	if (index < activeTexUnits.size())
	{
		// Counted only when the unit goes from empty to filled: replacing texture 5 by texture 9
		// leaves the counter as it is, so the single decrement on unload still balances.
		if (activeTexUnits[index] == 0 && index < textureCounters.size())
			++textureCounters[index];
		activeTexUnits[index] = handle;
	}
}

void Shader::sendTexture(const UniformInfo *info, Texture *texture)
{
	if (info->baseType != UNIFORM_SAMPLER)
		return;

	// Kept alive and remembered by name even without a context, so the
	// texture is bound again once one exists.
	boundRetainables[info->name].set(texture);

	// The texture is already recorded by now. Once a program is loaded, finishLoad sees the record
	// and requests the resend.
	if (!gl.isInitialized() || program == 0)
		return;

	GLuint handle = (GLuint) (uintptr_t) texture->getHandle();
	sendTextureUnit(info, handle, texture);
}

// A name keeps its unit until the shader is unloaded, so sending another texture to the same
// sampler reuses it. Units start at 1.
int Shader::getTextureUnit(const std::string &name)
{
	auto it = texUnitPool.find(name);
	if (it != texUnitPool.end())
		return it->second;

	// Both tables are needed: setVideoTextures reserves its units by name before any of them holds
	// a texture, so activeTexUnits alone would still show them as free.
	auto usedHere = [&](int unit) {
		for (const auto &entry : texUnitPool)
			if (entry.second == unit)
				return true;
		return activeTexUnits[unit - 1] != 0;
	};

	int texunit = -1;

	// Prefer a unit no shader uses, so switching shaders rebinds less.
	for (size_t i = 0; i < activeTexUnits.size() && i < textureCounters.size(); i++)
	{
		if (textureCounters[i] == 0 && !usedHere((int) i + 1))
		{
			texunit = (int) i + 1;
			break;
		}
	}

	// Falls back to units other shaders use: with counters 1, 1, 1 and unit 1 taken here, this
	// picks unit 2. Sharing works because useProgram binds a shader's own textures again when it
	// is attached.
	for (size_t i = 0; texunit == -1 && i < activeTexUnits.size(); i++)
	{
		if (!usedHere((int) i + 1))
			texunit = (int) i + 1;
	}

	if (texunit == -1)
		throw Exception("No more texture units available for shader.");

	texUnitPool[name] = texunit;
	return texunit;
}

Shader::UniformType Shader::getExternVariable(const std::string &name, int &components, int &count)
{
	ensureLoaded();
	auto it = uniforms.find(name);
	if (it == uniforms.end())
	{
		components = 0;
		count = 0;
		return UNIFORM_UNKNOWN;
	}

	components = it->second.components;
	// GL counts active elements, so an array whose tail the shader never reads may report fewer
	// than were declared.
	count = (int) it->second.count;

	// A mat4 therefore comes out as float with 4 components, the same as a vec4.
	if (it->second.baseType == UNIFORM_MATRIX)
		return UNIFORM_FLOAT;
	return it->second.baseType;
}

bool Shader::hasVertexAttrib(OpenGL::VertexAttribID attrib)
{
	ensureLoaded();
	return builtinAttributes[attrib] != -1;
}

void Shader::checkSetScreenParams()
{
	OpenGL::Viewport view = gl.getViewport();

	if (screenParamsValid && view == lastViewport && lastCanvas == Canvas::current)
		return;

	// The pixel coordinate given to effect() has its origin at the top-left
	// on the screen (flipped) and on canvases (already upright).
	GLfloat params[4];
	// Size first, then a factor and an offset for y. On a screen 600 high they are -1 and 600,
	// which turns GL's y of 590, counted from the bottom, into 10; on a canvas 1 and 0 leave y
	// unchanged.
	params[0] = (GLfloat) view.w;
	params[1] = (GLfloat) view.h;
	if (Canvas::current != nullptr)
	{
		params[2] = 1.0f;
		params[3] = 0.0f;
	}
	else
	{
		params[2] = -1.0f;
		params[3] = (GLfloat) view.h;
	}

	GLint location = builtinUniforms[BUILTIN_SCREEN_SIZE];
	if (location >= 0)
	{
		TemporaryAttacher attacher(this);
		glUniform4fv(location, 1, params);
	}

	// Recorded even if the program lacks the uniform, so such a shader does not come back here on
	// each draw.
	screenParamsValid = true;
	lastCanvas = Canvas::current;
	lastViewport = view;
}

void Shader::checkSetBuiltinUniforms()
{
	// A deferred program is made by the first draw that needs it.
	if (program == 0 && !ensureLoaded())
		return;
	// The common case, a draw with nothing changed since the last one: a
	// few integer comparisons.
	if ((sentTransformVersion == gl.getTransformVersion() && sentProjectionVersion == gl.getProjectionVersion()
	        && screenParamsValid && lastCanvas == Canvas::current && lastViewport == gl.getViewport()
	        && lastPointSize == gl.getPointSize() && !texturesNeedResend))
		return;
	updateBuiltinUniforms();
}

// Each part compares again and uploads what differs. Values are remembered whether or not the
// program has the uniform, so the next check can leave early.
void Shader::updateBuiltinUniforms()
{
	if (texturesNeedResend)
		resendTextures();

	if (!screenParamsValid || lastCanvas != Canvas::current || lastViewport != gl.getViewport())
		checkSetScreenParams();

	// Desktop GL feeds the fixed-function matrices instead, in prepareDraw.
	if (!gl.isGLES())
	{
		// Nothing is uploaded on this path, but the versions must still be noted, or the early
		// exit in checkSetBuiltinUniforms would never be taken on desktop GL.
		lastPointSize = gl.getPointSize();
		sentTransformVersion = gl.getTransformVersion();
		sentProjectionVersion = gl.getProjectionVersion();
		return;
	}

	GLint location = builtinUniforms[BUILTIN_POINT_SIZE];
	if (lastPointSize != gl.getPointSize())
	{
		if (location >= 0)
		{
			TemporaryAttacher attacher(this);
			glUniform1f(location, gl.getPointSize());
		}
		lastPointSize = gl.getPointSize();
	}

	const Matrix4 &curxform = gl.getTransform();
	const Matrix4 &curproj = gl.getProjection();
	bool tpmatrixneedsupdate = false;

	if (sentTransformVersion != gl.getTransformVersion())
	{
		TemporaryAttacher attacher(this);

		location = builtinUniforms[BUILTIN_TRANSFORM_MATRIX];
		if (location >= 0)
			glUniformMatrix4fv(location, 1, GL_FALSE, curxform.getElements());

		location = builtinUniforms[BUILTIN_NORMAL_MATRIX];
		if (location >= 0)
		{
			// The inverse transpose keeps normals perpendicular to their surface under uneven
			// scaling: a scale of (2, 1, 1) becomes (0.5, 1, 1) for them.
			Matrix3 normalmatrix = Matrix3(curxform).transposedInverse();
			glUniformMatrix3fv(location, 1, GL_FALSE, normalmatrix.getElements());
		}

		tpmatrixneedsupdate = true;
		sentTransformVersion = gl.getTransformVersion();
	}

	if (sentProjectionVersion != gl.getProjectionVersion())
	{
		location = builtinUniforms[BUILTIN_PROJECTION_MATRIX];
		if (location >= 0)
		{
			TemporaryAttacher attacher(this);
			glUniformMatrix4fv(location, 1, GL_FALSE, curproj.getElements());
		}

		tpmatrixneedsupdate = true;
		sentProjectionVersion = gl.getProjectionVersion();
	}

	// The product depends on both matrices, so it is worked out once after both checks, even when
	// both have changed.
	if (tpmatrixneedsupdate)
	{
		location = builtinUniforms[BUILTIN_TRANSFORM_PROJECTION_MATRIX];
		if (location >= 0)
		{
			TemporaryAttacher attacher(this);
			// The order matters: with the projection on the left, a vertex is transformed first
			// and projected afterwards.
			Matrix4 tp = curproj * curxform;
			glUniformMatrix4fv(location, 1, GL_FALSE, tp.getElements());
		}
	}
}

// The handles are borrowed: unlike textures given to sendTexture, nothing here keeps them alive,
// yet they are bound again when the shader is next attached.
void Shader::setVideoTextures(GLuint ytexture, GLuint cbtexture, GLuint crtexture)
{
	const BuiltinUniform builtins[3] = { BUILTIN_VIDEO_Y_CHANNEL, BUILTIN_VIDEO_CB_CHANNEL, BUILTIN_VIDEO_CR_CHANNEL };
	const GLuint textures[3] = { ytexture, cbtexture, crtexture };
	gl.flushBatch();
	if (!ensureLoaded())
		return;

	// The sampler uniforms need setting once per loaded program. unloadVolatile sets the units
	// back to 0, which brings this step back after a reload.
	if (videoTextureUnits[0] == 0)
	{
		TemporaryAttacher attacher(this);
		for (int i = 0; i < 3; i++)
		{
			const char *name = nullptr;
			getConstant(builtins[i], name);
			if (builtinUniforms[builtins[i]] >= 0 && name != nullptr)
			{
				int unit = getTextureUnit(name);
				videoTextureUnits[i] = unit;
				glUniform1i(builtinUniforms[builtins[i]], unit);
				size_t index = (size_t) unit - 1;
				// The count is taken here because activeTexUnits is filled only in the loop below,
				// where the change from empty would no longer be noticed.
				if (index < activeTexUnits.size() && activeTexUnits[index] == 0 && index < textureCounters.size())
					++textureCounters[index];
			}
		}
	}

	for (int i = 0; i < 3; i++)
	{
		if (videoTextureUnits[i] == 0)
			continue;
		size_t index = (size_t) videoTextureUnits[i] - 1;
		if (index < activeTexUnits.size())
			activeTexUnits[index] = textures[i];
		// If another shader is current, the handles are only recorded, and useProgram binds them
		// when this one is attached.
		if (current == this)
			gl.bindTextureToUnit(textures[i], videoTextureUnits[i], true);
	}
}

std::string Shader::getGLSLVersion()
{
	const char *tmp = (const char *) glGetString(GL_SHADING_LANGUAGE_VERSION);
	if (tmp == nullptr)
		return "0.0";

	std::string versionstring(tmp);
	size_t minorendpos = versionstring.find(' ');
	// Keeps the number before the first space: "1.30 some text" gives "1.30". Without a space the
	// whole string is returned.
	return versionstring.substr(0, minorendpos);
}

bool Shader::isSupported()
{
	// Has to come before the version test, since OpenGL ES version strings begin with words and
	// getGLSLVersion would return the first of them.
	if (gl.isGLES())
		return true;
	// A comparison of text, character by character, which holds while the major version has one
	// digit: "1.20" and "4.60" pass, "1.10" and the fallback "0.0" do not.
	return getGLSLVersion() >= "1.2";
}

// Both directions of a pair read the same table, so a new name needs just one entry there.
bool Shader::getConstant(const char *in, ShaderStage &out) { return stageNames.find(in, out); }
bool Shader::getConstant(ShaderStage in, const char *&out) { return stageNames.find(in, out); }
bool Shader::getConstant(const char *in, UniformType &out) { return uniformTypes.find(in, out); }
bool Shader::getConstant(UniformType in, const char *&out) { return uniformTypes.find(in, out); }
bool Shader::getConstant(const char *in, OpenGL::VertexAttribID &out) { return attribNames.find(in, out); }
bool Shader::getConstant(OpenGL::VertexAttribID in, const char *&out) { return attribNames.find(in, out); }
bool Shader::getConstant(const char *in, BuiltinUniform &out) { return builtinNames.find(in, out); }
bool Shader::getConstant(BuiltinUniform in, const char *&out) { return builtinNames.find(in, out); }

} // opengl
} // graphics
} // voze
