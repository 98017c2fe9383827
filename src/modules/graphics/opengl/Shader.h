#pragma once

#include "common/Object.h"
#include "common/StringMap.h"
#include "modules/graphics/Volatile.h"
#include "modules/graphics/opengl/OpenGL.h"

#include <map>
#include <string>
#include <vector>

namespace voze
{
namespace graphics
{
namespace opengl
{

class Canvas;

// A linked GLSL program: the game's stages (or the default ones), the fixed
// vertex attribute slots, the built-in uniforms fed before each draw and the
// game's own uniforms, typed, for send.
class Shader : public Object, public Volatile
{
public:
	enum ShaderStage
	{
		STAGE_VERTEX,
		STAGE_PIXEL,
		STAGE_MAX_ENUM
	};

	enum UniformType
	{
		UNIFORM_FLOAT,
		UNIFORM_MATRIX,
		UNIFORM_INT,
		UNIFORM_BOOL,
		UNIFORM_SAMPLER,
		UNIFORM_UNKNOWN,
		UNIFORM_MAX_ENUM
	};

	enum BuiltinUniform
	{
		BUILTIN_TRANSFORM_MATRIX = 0,
		BUILTIN_PROJECTION_MATRIX,
		BUILTIN_TRANSFORM_PROJECTION_MATRIX,
		BUILTIN_NORMAL_MATRIX,
		BUILTIN_POINT_SIZE,
		BUILTIN_SCREEN_SIZE,
		BUILTIN_VIDEO_Y_CHANNEL,
		BUILTIN_VIDEO_CB_CHANNEL,
		BUILTIN_VIDEO_CR_CHANNEL,
		BUILTIN_MAX_ENUM
	};

	struct ShaderSource
	{
		std::string vertex;
		std::string pixel;
	};

	struct UniformInfo
	{
		GLint location = -1;
		GLint count = 0;
		int components = 0;
		UniformType baseType = UNIFORM_UNKNOWN;
		std::string name;
	};

	// Makes a shader current for a uniform upload and restores the previous
	// one afterwards.
	class TemporaryAttacher
	{
	public:
		// Inline and a no-op when the shader is already current, which is
		// the case on every draw.
		explicit TemporaryAttacher(Shader *shader) : curShader(shader), prevShader(Shader::current)
		{
			if (Shader::current != curShader)
				curShader->attach(true);
		}
		~TemporaryAttacher()
		{
			if (prevShader == nullptr)
				curShader->detach();
			else if (Shader::current != prevShader)
				prevShader->attach();
		}

	private:
		Shader *curShader;
		Shader *prevShader;
	};

	static Shader *current;
	static Shader *defaultShader;
	static Shader *defaultVideoShader;
	// The default video shader, made on the first call (null when it cannot be).
	static Shader *getDefaultVideoShader();
	// Hands the shader compiler's working memory back to the system.
	static void releaseCompiler();

	// Indexed by renderer (0 desktop GL, 1 OpenGL ES) and gamma correction
	// (0 off, 1 on).
	static ShaderSource defaultCode[2][2];
	static ShaderSource defaultVideoCode[2][2];

	// A deferred shader (the default one) makes its GL program on first
	// need instead of at once: the first draw, send, uniform or attribute
	// query, or anything else that reads the program. A game that draws
	// nothing never compiles it.
	explicit Shader(const ShaderSource &source, bool deferred = false);
	~Shader() override;

	bool loadVolatile() override;
	void unloadVolatile() override;

	void attach(bool temporary = false);
	static void detach();

	std::string getWarnings();

	const UniformInfo *getUniformInfo(const std::string &name);

	void sendInts(const UniformInfo *info, const int *vec, int count);
	void sendFloats(const UniformInfo *info, const float *vec, int count);
	void sendMatrices(const UniformInfo *info, const float *m, int count);
	void sendTexture(const UniformInfo *info, Texture *texture);

	// The uniform's base type (matrices reported as float), components and
	// array count; UNIFORM_UNKNOWN with zeros for a missing uniform.
	UniformType getExternVariable(const std::string &name, int &components, int &count);

	bool hasVertexAttrib(OpenGL::VertexAttribID attrib);
	bool isBatchable() const { return batchable; }

	void checkSetBuiltinUniforms();
	void checkSetScreenParams();
	void setVideoTextures(GLuint ytexture, GLuint cbtexture, GLuint crtexture);

	GLuint getProgram()
	{
		ensureLoaded();
		return program;
	}

	// Makes a deferred program now; false when there is none.
	bool ensureLoaded()
	{
		if (loadPending)
			loadDeferred();
		return program != 0;
	}

	// How many stages have been compiled in this process, so that the
	// compiler's memory is released after a frame that built it.
	static int getCompileCount() { return compileCount; }

	// A scratch buffer reused by the Lua send functions.
	std::vector<float> &getScratchFloats() { return scratchFloats; }
	std::vector<int> &getScratchInts() { return scratchInts; }

	static bool isSupported();
	static std::string getGLSLVersion();

	static bool getConstant(const char *in, ShaderStage &out);
	static bool getConstant(ShaderStage in, const char *&out);
	static bool getConstant(const char *in, UniformType &out);
	static bool getConstant(UniformType in, const char *&out);
	static bool getConstant(const char *in, OpenGL::VertexAttribID &out);
	static bool getConstant(OpenGL::VertexAttribID in, const char *&out);
	static bool getConstant(const char *in, BuiltinUniform &out);
	static bool getConstant(BuiltinUniform in, const char *&out);

	// How many live shaders use each texture unit (index 0 is unit 1).
	static std::vector<int> textureCounters;

private:
	static int compileCount;
	// Compiles and links now (loadVolatile without the deferral).
	void load();
	void loadDeferred();
	// The code of both stages in this context (the shader's own or the
	// default) and, from it, whether its draws may be batched.
	void resolveCode(const std::string *&vertex, const std::string *&pixel);
	// Makes the program current; counted says whether it counts as a shader
	// switch in the frame's statistics (a deferred program made current when
	// it is first needed was counted when it was attached).
	void useProgram(bool temporary, bool counted);
	// The built-in shaders' programs from the driver's binaries kept by the
	// first context of the process (see Shader.cpp).
	bool loadBinary(const std::string &key);
	void storeBinary(const std::string &key);
	// What every load ends with, compiled or from a binary.
	void finishLoad();
	GLuint compileCode(ShaderStage stage, const std::string &code);
	void mapActiveUniforms();
	int getTextureUnit(const std::string &name);
	void resendTextures();
	// The uncommon part of checkSetBuiltinUniforms, a function of its own so
	// that the common case stays small.
	void updateBuiltinUniforms();
	void sendTextureUnit(const UniformInfo *info, GLuint handle, Texture *texture);

	ShaderSource shaderSource;
	std::map<ShaderStage, std::string> shaderWarnings;
	GLuint program = 0;

	GLint builtinUniforms[BUILTIN_MAX_ENUM];
	GLint builtinAttributes[OpenGL::ATTRIB_MAX_ENUM];

	std::map<std::string, UniformInfo> uniforms;
	std::map<std::string, GLint> texUnitPool;
	std::map<std::string, StrongRef<Texture>> boundRetainables;
	std::vector<GLuint> activeTexUnits;

	Canvas *lastCanvas = nullptr;
	OpenGL::Viewport lastViewport;
	bool screenParamsValid = false;
	float lastPointSize = 0.0f;
	// The versions of the matrices in this program's uniforms (see OpenGL).
	uint64_t sentTransformVersion = 0;
	uint64_t sentProjectionVersion = 0;

	GLint videoTextureUnits[3] = { 0, 0, 0 };
	bool texturesNeedResend = false;
	// The vertex stage is the default one and the pixel stage reads no
	// transform: its draws come out the same from pre-transformed vertices,
	// so they may be batched.
	bool batchable = false;
	bool deferred = false;
	// The context exists but the deferred program is not made yet.
	bool loadPending = false;

	std::vector<float> scratchFloats;
	std::vector<int> scratchInts;
};

} // opengl
} // graphics
} // voze
