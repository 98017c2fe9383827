/*
 * Wraps the GL context in one global object that keeps copies of the state it sets, so that
 * redundant calls can be skipped and values read back cheaply. initContext loads the functions and
 * fills in older extension entry points; setupContext, which must follow it, reads the limits and
 * brings GL and the copies into agreement; deInitContext releases what was made. Many state
 * changes flush the pending batch first, so queued vertices are drawn under the state they were
 * queued for. Draws call prepareDraw for uniforms and matrices, then drawArrays or drawElements,
 * which also count them.
 */
#include "modules/graphics/opengl/OpenGL.h"
#include "modules/graphics/opengl/Shader.h"
#include "modules/graphics/opengl/Canvas.h"
#include "common/Exception.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace voze
{
namespace graphics
{
namespace opengl
{

OpenGL gl;

namespace
{

// SDL looks functions up for the current context, so one must be current when initContext runs.
GLADapiproc getProcAddress(const char *name)
{
	return (GLADapiproc) SDL_GL_GetProcAddress(name);
}

// Must have the calling convention GL expects, hence GLAD_API_PTR. The length goes unused because
// the message ends in a null character.
void GLAD_API_PTR debugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar *msg, const void *)
{
	printf("OpenGL: %s [source=%s, type=%s, severity=%s, id=%d]\n", msg, OpenGL::debugSourceString(source),
	       OpenGL::debugTypeString(type), OpenGL::debugSeverityString(severity), (int) id);
}

} // anonymous namespace

// The answer is stored so that the destructor pops exactly when this constructor pushed, even if
// the context's state changes in between.
OpenGL::TempDebugGroup::TempDebugGroup(const char *name)
	: active(gl.isInitialized() && GLAD_GL_EXT_debug_marker)
{
	// A length of 0 tells GL that the name is null-terminated.
	if (active)
		glPushGroupMarkerEXT(0, name);
}

OpenGL::TempDebugGroup::~TempDebugGroup()
{
	if (active)
		glPopGroupMarkerEXT();
}

OpenGL::OpenGL()
{
	// The global object is constructed before there is a context, so GL work has to wait for
	// initContext and setupContext. Each stack gets its first matrix here, and since the pops keep
	// the last one, back() has an element to return.
	transformStack.reserve(10);
	pushMatrix(transformStack, Matrix4());
	projectionStack.reserve(2);
	pushMatrix(projectionStack, Matrix4());
	identityVersion = newVersion();
}

bool OpenGL::isDesktopGL(int major, int minor) const
{
	if (gles)
		return false;
	// Version 3, 2 becomes 32. Glad also sets the flags of versions below the context's, so the
	// answer means "at least this version". A pair without a case gives false.
	int v = major * 10 + minor;
	switch (v)
	{
	case 10: return GLAD_GL_VERSION_1_0;
	case 11: return GLAD_GL_VERSION_1_1;
	case 12: return GLAD_GL_VERSION_1_2;
	case 13: return GLAD_GL_VERSION_1_3;
	case 14: return GLAD_GL_VERSION_1_4;
	case 15: return GLAD_GL_VERSION_1_5;
	case 20: return GLAD_GL_VERSION_2_0;
	case 21: return GLAD_GL_VERSION_2_1;
	case 30: return GLAD_GL_VERSION_3_0;
	case 31: return GLAD_GL_VERSION_3_1;
	case 32: return GLAD_GL_VERSION_3_2;
	case 33: return GLAD_GL_VERSION_3_3;
	case 40: return GLAD_GL_VERSION_4_0;
	case 41: return GLAD_GL_VERSION_4_1;
	case 42: return GLAD_GL_VERSION_4_2;
	case 43: return GLAD_GL_VERSION_4_3;
	default: return false;
	}
}

bool OpenGL::initContext()
{
	// A repeated call succeeds without loading anything again; deInitContext clears the flag, so a
	// new context is loaded afresh.
	if (contextInitialized)
		return true;

	int profile = 0;
	SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
	// Has to be known before the loader is chosen, and isDesktopGL depends on it too.
	gles = (profile == SDL_GL_CONTEXT_PROFILE_ES);

	// The loader clears every flag and then sets those of this context, so
	// availability is decided by versions and extensions, not by pointers.
	int version = gles ? gladLoadGLES2(getProcAddress) : gladLoadGL(getProcAddress);
	if (version == 0)
		return false;

	// Runs after the loader, which fills in the pointers that this copies from and overwrites.
	initOpenGLFunctions();
	initMatrices();
	contextInitialized = true;
	return true;
}

void OpenGL::initOpenGLFunctions()
{
	// These contexts have the framebuffer functions under their core names already, so nothing
	// needs replacing.
	if (isGLES3() || isDesktopGL(3, 0) || GLAD_GL_ARB_framebuffer_object)
		return;

	// The extension's functions are stored in the core-named pointers, so that other code can call
	// one set of names on old and new contexts alike.
	if (!gles && GLAD_GL_EXT_framebuffer_object)
	{
		glBindFramebuffer = glBindFramebufferEXT;
		glBindRenderbuffer = glBindRenderbufferEXT;
		glCheckFramebufferStatus = glCheckFramebufferStatusEXT;
		glDeleteFramebuffers = glDeleteFramebuffersEXT;
		glDeleteRenderbuffers = glDeleteRenderbuffersEXT;
		glFramebufferRenderbuffer = glFramebufferRenderbufferEXT;
		glFramebufferTexture2D = glFramebufferTexture2DEXT;
		glGenFramebuffers = glGenFramebuffersEXT;
		glGenRenderbuffers = glGenRenderbuffersEXT;
		glGenerateMipmap = glGenerateMipmapEXT;
		glGetFramebufferAttachmentParameteriv = glGetFramebufferAttachmentParameterivEXT;
		glGetRenderbufferParameteriv = glGetRenderbufferParameterivEXT;
		glIsFramebuffer = glIsFramebufferEXT;
		glIsRenderbuffer = glIsRenderbufferEXT;
		glRenderbufferStorage = glRenderbufferStorageEXT;
	}

	// The first extension present wins. With none of them the pointer stays as the loader left it.
	if (GLAD_GL_EXT_framebuffer_blit)
		glBlitFramebuffer = glBlitFramebufferEXT;
	else if (GLAD_GL_ANGLE_framebuffer_blit)
		glBlitFramebuffer = glBlitFramebufferANGLE;
	else if (GLAD_GL_NV_framebuffer_blit)
		glBlitFramebuffer = glBlitFramebufferNV;

	if (GLAD_GL_EXT_framebuffer_multisample)
		glRenderbufferStorageMultisample = glRenderbufferStorageMultisampleEXT;
	else if (GLAD_GL_APPLE_framebuffer_multisample)
		glRenderbufferStorageMultisample = glRenderbufferStorageMultisampleAPPLE;
	else if (GLAD_GL_ANGLE_framebuffer_multisample)
		glRenderbufferStorageMultisample = glRenderbufferStorageMultisampleANGLE;
	else if (GLAD_GL_NV_framebuffer_multisample)
		glRenderbufferStorageMultisample = glRenderbufferStorageMultisampleNV;
}

void OpenGL::initMaxValues()
{
	if (GLAD_GL_EXT_texture_filter_anisotropic)
		glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
	else
		maxAnisotropy = 1.0f;

	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);

	if (isDesktopGL(2, 0) || isGLES3())
	{
		int maxattachments = 1, maxdrawbuffers = 1;
		glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxattachments);
		glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxdrawbuffers);
		// A render target needs both an attachment and a draw buffer, so the smaller limit counts:
		// 8 attachments and 4 draw buffers give 4.
		maxRenderTargets = std::max(std::min(maxattachments, maxdrawbuffers), 1);
	}
	else
		maxRenderTargets = 1;

	if (isGLES3() || isDesktopGL(3, 0) || GLAD_GL_ARB_framebuffer_object || GLAD_GL_EXT_framebuffer_multisample
	    || GLAD_GL_APPLE_framebuffer_multisample || GLAD_GL_ANGLE_framebuffer_multisample)
		glGetIntegerv(GL_MAX_SAMPLES, &maxRenderbufferSamples);
	else
		maxRenderbufferSamples = 0;

	glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxTextureUnits);
	// boundTextures is sized from this, and unit 0 must have an entry in it.
	maxTextureUnits = std::max(maxTextureUnits, 1);

	// GL returns the smallest and the largest size, in that order; the largest is kept.
	GLfloat limits[2] = { 1.0f, 1.0f };
	glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, limits);
	maxPointSize = limits[1];
}

void OpenGL::initMatrices()
{
	// Drops whatever an earlier context left on the stacks and starts each again with a single
	// matrix.
	transformStack.clear();
	pushMatrix(transformStack, Matrix4());
	projectionStack.clear();
	pushMatrix(projectionStack, Matrix4());
}

void OpenGL::setupContext()
{
	if (!contextInitialized)
		return;

	initMaxValues();

	// These current values are what a shader reads for an attribute whose array is off.
	glVertexAttrib4f(ATTRIB_COLOR, 1.0f, 1.0f, 1.0f, 1.0f);
	glVertexAttrib4f(ATTRIB_CONSTANTCOLOR, 1.0f, 1.0f, 1.0f, 1.0f);
	for (float &c : constantColor)
		c = 1.0f;

	GLint maxvertexattribs = 1;
	glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxvertexattribs);
	maxvertexattribs = std::min(std::max(maxvertexattribs, 1), 32);
	// Claims that all arrays are on, so that the next call sees each one as a change and really
	// turns it off. 16 attributes give the mask 0xFFFF; 32 is handled apart because shifting a
	// 32-bit value by 32 is undefined. constantColor is set earlier, as turning off its array
	// sends it to GL.
	enabledAttribArrays = maxvertexattribs >= 32 ? 0xFFFFFFFFu : ((1u << maxvertexattribs) - 1);
	useVertexAttribArrays(0);

	GLint vp[4] = { 0, 0, 0, 0 };
	glGetIntegerv(GL_VIEWPORT, vp);
	viewport = { vp[0], vp[1], vp[2], vp[3] };

	GLint sc[4] = { 0, 0, 0, 0 };
	glGetIntegerv(GL_SCISSOR_BOX, sc);
	// GL measures the box from the bottom, while the stored one is measured from the top. In a
	// viewport 600 high, a box at GL y 450 with height 50 is stored with y 100. The viewport must
	// therefore be read first.
	scissor = { sc[0], viewport.h - (sc[1] + sc[3]), sc[2], sc[3] };

	if (!gles)
		glGetFloatv(GL_POINT_SIZE, &pointSize);
	else
		pointSize = 1.0f;

	if (isDesktopGL(3, 0) || GLAD_GL_ARB_framebuffer_sRGB || GLAD_GL_EXT_framebuffer_sRGB || GLAD_GL_EXT_sRGB_write_control)
		framebufferSRGBEnabled = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
	else
		framebufferSRGBEnabled = false;

	// What stands for the screen is whatever the platform bound when it made
	// the context (on iOS a framebuffer object of the view, not 0).
	GLint fbo = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
	defaultFBO = (GLuint) fbo;

	// The zeros become true in the loop below, which unbinds the 2D texture on each unit. Without
	// it a texture left bound would be unknown to the copy.
	boundTextures.assign(maxTextureUnits, 0);
	for (int i = 0; i < maxTextureUnits; i++)
	{
		glActiveTexture(GL_TEXTURE0 + i);
		glBindTexture(GL_TEXTURE_2D, 0);
	}
	glActiveTexture(GL_TEXTURE0);
	curTextureUnit = 0;

	// Needs boundTextures filled and unit 0 active, since it saves and restores the current unit's
	// binding.
	createDefaultTexture();
	createBatchBuffers();

	// The first draw loads both matrices.
	sentProjectionVersion = 0;
	sentTransformVersion = 0;

	// prepareDraw loads the transform without choosing a matrix mode first, so model-view has to
	// be current from the start.
	if (!gles)
		glMatrixMode(GL_MODELVIEW);
}

void OpenGL::deInitContext()
{
	if (!contextInitialized)
		return;

	// Whatever is pending belongs to the context that goes.
	batchVertexCount = 0;
	batchIndexCount = 0;
	batchShaderOK = false;
	batchBuffersBound = false;
	batchPointerFormat = -1;
	constantSlotWhite = false;
	if (batchVertexBuffer != 0)
		glDeleteBuffers(1, &batchVertexBuffer);
	if (batchIndexBuffer != 0)
		glDeleteBuffers(1, &batchIndexBuffer);
	batchVertexBuffer = batchIndexBuffer = 0;

	if (defaultTexture != 0)
	{
		// deleteTexture flushes the batch, which is why the counts were cleared above: nothing may
		// be left to draw by now.
		deleteTexture(defaultTexture);
		defaultTexture = 0;
	}
	contextInitialized = false;
}

void OpenGL::createDefaultTexture()
{
	// Remembered so that making the texture leaves the caller's binding as it was.
	GLuint curtexture = boundTextures[curTextureUnit];

	glGenTextures(1, &defaultTexture);
	bindTexture(defaultTexture);

	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

	// One opaque white pixel: multiplying by it leaves a colour unchanged, so draws without a
	// texture can take the same path as textured ones.
	GLubyte pix[] = { 255, 255, 255, 255 };
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pix);

	bindTexture(curtexture);
}

OpenGL::TempTransform::TempTransform(OpenGL &gl, float x, float y, float angle, float sx, float sy, float ox, float oy,
                                     float kx, float ky)
	: gl(gl)
{
	// Without rotation, scale, origin or shear the result is a plain move, so a copy of the top
	// matrix is translated and the full composition is spared. The comparisons are exact; anything
	// else takes the general path.
	if (angle == 0.0f && sx == 1.0f && sy == 1.0f && ox == 0.0f && oy == 0.0f && kx == 0.0f && ky == 0.0f)
	{
		gl.pushTransform();
		gl.editTransform().translate(x, y);
	}
	else
		gl.pushMatrix(gl.transformStack, affineMatrix(gl.getAffine(x, y, angle, sx, sy, ox, oy, kx, ky)));
}

// Transforms stay 2D affine (translate, rotate, scale and shear are all the
// game can do), so composing one is six elements, not a 4x4 product.
Matrix4 OpenGL::affineMatrix(const Affine &a)
{
	// Elements lie column by column: x' = a*x + c*y + tx and y' = b*x + d*y + ty. With a = d = 2,
	// b = c = 0, tx = 10 and ty = 20, the point (3, 4) lands on (16, 28). The elements not written
	// keep their values from the default matrix.
	Matrix4 m;
	float *e = m.getElements();
	e[0] = a.a;
	e[1] = a.b;
	e[4] = a.c;
	e[5] = a.d;
	e[12] = a.tx;
	e[13] = a.ty;
	return m;
}

// A pushed copy keeps its version (it is the same matrix), and a pop brings
// back the version the matrix below had, which no change has touched since:
// a push and pop around draws that leave the transform alone costs no upload.
void OpenGL::pushTransform()
{
	transformStack.push_back(transformStack.back());
}

void OpenGL::popTransform()
{
	// The last matrix stays, so one pop too many is ignored and the stack never runs empty.
	if (transformStack.size() > 1)
		transformStack.pop_back();
}

void OpenGL::pushProjection(const Matrix4 &m)
{
	// Vertices already queued belong to the old projection and must be drawn before it is
	// replaced. popProjection flushes for the same reason.
	flushBatch();
	pushMatrix(projectionStack, m);
}

void OpenGL::popProjection()
{
	flushBatch();
	if (projectionStack.size() > 1)
		projectionStack.pop_back();
}

// Every draw passes here; the draws carry their own debug groups.
void OpenGL::prepareDraw()
{
#ifndef NDEBUG
	// Every drawer outside the batch flushes it before it binds anything.
	if (batchVertexCount > 0)
	{
		fprintf(stderr, "voze: draw with a pending batch\n");
		abort();
	}
#endif
	if (Shader::current != nullptr)
		Shader::current->checkSetBuiltinUniforms();

	// GLES has no matrix stacks in GL itself; there the shader's uniforms, set above, have to
	// carry the matrices.
	if (!gles)
	{
		const VersionedMatrix &curproj = projectionStack.back();
		const VersionedMatrix &curxform = transformStack.back();

		// Comparing one version number replaces comparing sixteen floats. An unchanged version
		// means that GL already holds this matrix.
		if (curproj.version != sentProjectionVersion)
		{
			glMatrixMode(GL_PROJECTION);
			glLoadMatrixf(curproj.m.getElements());
			// Back to model-view, which the transform's load below and later calls take for
			// granted.
			glMatrixMode(GL_MODELVIEW);
			sentProjectionVersion = curproj.version;
		}

		if (curxform.version != sentTransformVersion)
		{
			glLoadMatrixf(curxform.m.getElements());
			sentTransformVersion = curxform.version;
		}
	}
}

void OpenGL::drawArrays(GLenum mode, GLint first, GLsizei count)
{
	glDrawArrays(mode, first, count);
	++stats.drawCalls;
}

void OpenGL::drawElements(GLenum mode, GLsizei count, GLenum type, const void *indices)
{
	glDrawElements(mode, count, type, indices);
	++stats.drawCalls;
}

void OpenGL::drawTexture(GLuint texture, const Matrix4 &t, const Vertex *v)
{
	// A named object lives until the end of the method, so the transform is in place while the
	// quad is drawn.
	TempTransform transform(*this, t);
	drawTextureQuad(texture, v);
}

void OpenGL::drawTexture(GLuint texture, float x, float y, float angle, float sx, float sy, float ox, float oy,
                         float kx, float ky, const Vertex *v)
{
	TempTransform transform(*this, x, y, angle, sx, sy, ox, oy, kx, ky);
	drawTextureQuad(texture, v);
}

void OpenGL::drawTextureQuad(GLuint texture, const Vertex *vertices)
{
	// Comes before any binding below: queued vertices must go out with their own texture and
	// arrays.
	endBatch();

	// The corners are drawn from a copy with room after it, not from the
	// drawable: Mesa's no-op driver (GALLIUM_NOOP, which the instruction
	// counts use) takes a client array for a buffer object and writes bytes
	// up to 0xa0 past its start, which would land in the drawable's members.
	alignas(16) static Vertex v[16];
	// The caller must supply four vertices in strip order: 0, 1, 2 form one triangle and 1, 2, 3
	// the other.
	memcpy(v, vertices, 4 * sizeof(Vertex));

	bindTexture(texture);
	// The vertices' own colours are not used: with its array off, the colour attribute stays
	// white.
	useVertexAttribArrays(ATTRIBFLAG_POS | ATTRIBFLAG_TEXCOORD);

	// These are addresses in client memory, not offsets, so no array buffer may be bound here. GL
	// reads them during glDrawArrays, so the next call can refill the same static array.
	glVertexAttribPointer(ATTRIB_POS, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &v[0].x);
	glVertexAttribPointer(ATTRIB_TEXCOORD, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &v[0].s);

	prepareDraw();
	drawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void OpenGL::changeVertexAttribArrays(uint32_t arraybits)
{
	// The exclusive or leaves the bits that differ. Going from arrays 0 and 1 (binary 011) to 0
	// and 2 (101) gives 110: array 1 is turned off, array 2 on, and array 0 is not touched.
	uint32_t diff = arraybits ^ enabledAttribArrays;
	for (uint32_t i = 0; i < 32; i++)
	{
		uint32_t bit = 1u << i;
		if (diff & bit)
		{
			if (arraybits & bit)
				glEnableVertexAttribArray(i);
			else
				glDisableVertexAttribArray(i);
		}
	}

	// Geometry without per-vertex colours must draw white, which is what the
	// attribute's current value gives once its array is off.
	if ((diff & ATTRIBFLAG_COLOR) && !(arraybits & ATTRIBFLAG_COLOR))
		glVertexAttrib4f(ATTRIB_COLOR, 1.0f, 1.0f, 1.0f, 1.0f);
	// And the constant colour is the current setColor once the batch's array
	// of it is off.
	if ((diff & ATTRIBFLAG_CONSTANTCOLOR) && !(arraybits & ATTRIBFLAG_CONSTANTCOLOR))
	{
		glVertexAttrib4fv(ATTRIB_CONSTANTCOLOR, constantColor);
		constantSlotWhite = false;
	}

	enabledAttribArrays = arraybits;
}

void OpenGL::setViewport(const Viewport &v)
{
	flushBatch();
	glViewport(v.x, v.y, v.w, v.h);
	// Stored before the scissor is set again, because the flip in setScissor reads the new height.
	viewport = v;

	// The GL scissor's y depends on the viewport height.
	setScissor(scissor);
}

void OpenGL::setScissor(const Viewport &v)
{
	// An unchanged rectangle needs no flush, yet GL is still told below: the same rectangle gives
	// another GL y once the viewport's height or the target has changed.
	if (v != scissor)
		flushBatch();
	// On the screen y counts from the top, but GL counts from the bottom: with a viewport height
	// of 600, y 100 and height 50 give 600 - 150 = 450. On a canvas the values pass through
	// unflipped.
	if (Canvas::current != nullptr)
		glScissor(v.x, v.y, v.w, v.h);
	else
	{
		// In 64 bits: any rectangle of ints, however far off the screen,
		// gives a GL y that is an int.
		int64_t y = (int64_t) viewport.h - ((int64_t) v.y + v.h);
		// Clamped because a plain cast could wrap to the other side. A y of -2147483648 with
		// height 0 and a viewport of 600 gives 2147484248, which becomes 2147483647.
		y = std::min<int64_t>(std::max<int64_t>(y, INT32_MIN), INT32_MAX);
		glScissor(v.x, (GLint) y, v.w, v.h);
	}

	scissor = v;
}

void OpenGL::setPointSize(float size)
{
	if (size != pointSize)
		flushBatch();
	// GLES has no glPointSize, so there the size is just remembered.
	if (!gles)
		glPointSize(size);
	pointSize = size;
}

void OpenGL::setFramebufferSRGB(bool enable)
{
	flushBatch();
	if (enable)
		glEnable(GL_FRAMEBUFFER_SRGB);
	else
		glDisable(GL_FRAMEBUFFER_SRGB);
	framebufferSRGBEnabled = enable;
}

void OpenGL::bindFramebuffer(GLenum target, GLuint framebuffer)
{
	flushBatch();
	glBindFramebuffer(target, framebuffer);
	// Binding the read or the draw target alone is not counted.
	if (target == GL_FRAMEBUFFER)
		++stats.framebufferBinds;
}

void OpenGL::useProgram(GLuint program, bool counted)
{
	flushBatch();
	glUseProgram(program);
	if (counted)
		++stats.shaderSwitches;
}

void OpenGL::setTextureUnit(int textureunit)
{
	// Before setupContext has sized boundTextures, any unit is out of range and throws.
	if (textureunit < 0 || (size_t) textureunit >= boundTextures.size())
		throw Exception("Invalid texture unit index (%d).", textureunit);

	if (textureunit != curTextureUnit)
		glActiveTexture(GL_TEXTURE0 + textureunit);

	curTextureUnit = textureunit;
}

void OpenGL::changeTexture(GLuint texture)
{
	// No units are known before setupContext has run, so there is nothing to bind to.
	if (boundTextures.empty())
		return;
	boundTextures[curTextureUnit] = texture;
	glBindTexture(GL_TEXTURE_2D, texture);
}

void OpenGL::bindTextureToUnit(GLuint texture, int textureunit, bool restoreprev)
{
	if (textureunit < 0 || (size_t) textureunit >= boundTextures.size())
		throw Exception("Invalid texture unit index.");

	// When the texture is already on that unit, no GL call is made and the active unit stays as it
	// was, whatever restoreprev says.
	if (texture != boundTextures[textureunit])
	{
		int oldtextureunit = curTextureUnit;
		setTextureUnit(textureunit);

		// Recorded under the unit just made active, which is the one glBindTexture acts on.
		boundTextures[textureunit] = texture;
		glBindTexture(GL_TEXTURE_2D, texture);

		if (restoreprev)
			setTextureUnit(oldtextureunit);
	}
}

void OpenGL::deleteTexture(GLuint texture)
{
	// Queued vertices may still use this texture, so they are drawn before it goes.
	flushBatch();
	// GL unbinds a deleted texture and may give its number to a new one. An entry left here would
	// make the new texture look bound already, and its bind would be skipped.
	for (GLuint &bound : boundTextures)
	{
		if (bound == texture)
			bound = 0;
	}
	glDeleteTextures(1, &texture);
}

GLuint OpenGL::getBoundTexture(int unit) const
{
	if (unit < 0 || (size_t) unit >= boundTextures.size())
		return 0;
	return boundTextures[unit];
}

void OpenGL::setTextureFilter(Texture::Filter &f)
{
	// The parameters below apply to the texture bound on the active unit, so the flush must not
	// change that binding.
	flushBatchKeepingTexture();
	GLint gmin = f.min == Texture::FILTER_NEAREST ? GL_NEAREST : GL_LINEAR;
	GLint gmag = f.mag == Texture::FILTER_NEAREST ? GL_NEAREST : GL_LINEAR;

	// With mipmaps the minifying filter names two choices, within a level and between levels:
	// linear with nearest mipmaps gives GL_LINEAR_MIPMAP_NEAREST. Magnifying reads the base level,
	// so gmag is unaffected.
	if (f.mipmap != Texture::FILTER_NONE)
	{
		if (f.min == Texture::FILTER_NEAREST && f.mipmap == Texture::FILTER_NEAREST)
			gmin = GL_NEAREST_MIPMAP_NEAREST;
		else if (f.min == Texture::FILTER_NEAREST && f.mipmap == Texture::FILTER_LINEAR)
			gmin = GL_NEAREST_MIPMAP_LINEAR;
		else if (f.min == Texture::FILTER_LINEAR && f.mipmap == Texture::FILTER_NEAREST)
			gmin = GL_LINEAR_MIPMAP_NEAREST;
		else if (f.min == Texture::FILTER_LINEAR && f.mipmap == Texture::FILTER_LINEAR)
			gmin = GL_LINEAR_MIPMAP_LINEAR;
		else
			gmin = GL_LINEAR;
	}

	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gmin);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gmag);

	if (GLAD_GL_EXT_texture_filter_anisotropic)
	{
		// Written back to the caller's filter, which thus ends up with the value in effect: at
		// least 1 and at most the limit read by initMaxValues.
		f.anisotropy = std::min(std::max(f.anisotropy, 1.0f), maxAnisotropy);
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, f.anisotropy);
	}
	else
		f.anisotropy = 1.0f;
}

GLint OpenGL::getGLWrapMode(Texture::WrapMode wmode) const
{
	switch (wmode)
	{
	case Texture::WRAP_CLAMP_ZERO:
		// Not available on each context, so a wrap should pass through fitTextureWrap first, which
		// replaces it where it is unsupported.
		return GL_CLAMP_TO_BORDER;
	case Texture::WRAP_REPEAT:
		return GL_REPEAT;
	case Texture::WRAP_MIRRORED_REPEAT:
		return GL_MIRRORED_REPEAT;
	case Texture::WRAP_CLAMP:
	default:
		return GL_CLAMP_TO_EDGE;
	}
}

bool OpenGL::fitTextureWrap(Texture::Wrap &wrap, int width, int height) const
{
	bool success = true;
	// A power of two has a single bit set, and subtracting one clears it: 64 & 63 is 0, but 48 &
	// 47 is 32. Zero and negative sizes do not count.
	auto isPow2 = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
	// Plain ES 2 allows just edge clamping on textures whose sides are not powers of two. Both
	// directions are changed even if one side alone is at fault, and false is returned if that
	// altered the request.
	if (isInitialized() && isES2Only() && !GLAD_GL_OES_texture_npot && (!isPow2(width) || !isPow2(height)))
	{
		if (wrap.s != Texture::WRAP_CLAMP || wrap.t != Texture::WRAP_CLAMP)
			success = false;
		wrap.s = wrap.t = Texture::WRAP_CLAMP;
	}
	// This replacement is not reported: success stays as it was, and the caller can see the change
	// in wrap itself.
	if (isInitialized() && !isClampZeroTextureWrapSupported())
	{
		if (wrap.s == Texture::WRAP_CLAMP_ZERO)
			wrap.s = Texture::WRAP_CLAMP;
		if (wrap.t == Texture::WRAP_CLAMP_ZERO)
			wrap.t = Texture::WRAP_CLAMP;
	}
	return success;
}

void OpenGL::setTextureWrap(const Texture::Wrap &w)
{
	// As with the filter, the texture being changed is the bound one, and it has to stay bound
	// across the flush.
	flushBatchKeepingTexture();
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, getGLWrapMode(w.s));
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, getGLWrapMode(w.t));
}

bool OpenGL::isClampZeroTextureWrapSupported() const
{
	return isDesktopGL(1, 3) || GLAD_GL_EXT_texture_border_clamp || GLAD_GL_NV_texture_border_clamp;
}

void OpenGL::updateTextureMemorySize(size_t oldsize, size_t newsize)
{
	// The sum is signed because a shrinking texture gives a negative difference: from 4096 to 1024
	// is -3072, which would wrap as size_t. A total below zero is stored as 0.
	int64_t memsize = (int64_t) stats.textureMemory + ((int64_t) newsize - (int64_t) oldsize);
	stats.textureMemory = (size_t) std::max(memsize, (int64_t) 0);
}

void OpenGL::resetFrameStats()
{
	// Counters for one frame. textureMemory is left out since it is a running total across frames.
	stats.drawCalls = 0;
	stats.framebufferBinds = 0;
	stats.shaderSwitches = 0;
	stats.batchedVertices = 0;
}

void OpenGL::drainErrors()
{
	// A lost context reports its error for ever; the bound keeps this finite.
	for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++)
		;
}

void OpenGL::setDebug(bool enable)
{
	if (gles || !(isDesktopGL(4, 3) || GLAD_GL_KHR_debug || GLAD_GL_ARB_debug_output))
		return;

	if (!enable)
	{
		// Turning off must take the same path as turning on: the core or KHR functions first, and
		// the ARB ones just where those are absent.
		if (GLAD_GL_KHR_debug || isDesktopGL(4, 3))
		{
			glDebugMessageCallback(nullptr, nullptr);
			glDisable(GL_DEBUG_OUTPUT);
		}
		else
			glDebugMessageCallbackARB(nullptr, nullptr);
		return;
	}

	// The callback then runs inside the GL call that caused the message, on the same thread, so a
	// breakpoint in it shows the caller.
	glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
	if (GLAD_GL_KHR_debug || isDesktopGL(4, 3))
	{
		glDebugMessageCallback(debugCallback, nullptr);
		// All messages are enabled first and two groups silenced after that; in the reverse order
		// this line would turn the deprecation messages back on.
		glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
		glDebugMessageControl(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DONT_CARE, 0, nullptr, GL_FALSE);
		glDebugMessageControl(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DONT_CARE, 0, nullptr, GL_FALSE);
		// The ARB extension has no such switch, so the other branch does without it.
		glEnable(GL_DEBUG_OUTPUT);
	}
	else
	{
		glDebugMessageCallbackARB(debugCallback, nullptr);
		glDebugMessageControlARB(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
		glDebugMessageControlARB(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DONT_CARE, 0, nullptr, GL_FALSE);
		glDebugMessageControlARB(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DONT_CARE, 0, nullptr, GL_FALSE);
	}

	printf("OpenGL debug output enabled (VOZE_GRAPHICS_DEBUG=1)\n");
}

const char *OpenGL::errorString(GLenum errorcode)
{
	switch (errorcode)
	{
	case GL_NO_ERROR:
		return "no error";
	case GL_INVALID_ENUM:
		return "invalid enum";
	case GL_INVALID_VALUE:
		return "invalid value";
	case GL_INVALID_OPERATION:
		return "invalid operation";
	case GL_OUT_OF_MEMORY:
		return "out of memory";
	case GL_INVALID_FRAMEBUFFER_OPERATION:
		return "invalid framebuffer operation";
	case GL_CONTEXT_LOST:
		return "OpenGL context has been lost";
	default:
		break;
	}

	// Per thread, so two threads formatting codes never share the text.
	static thread_local char text[64] = {};
	// The text lasts until the next unknown code on the same thread overwrites it, so a caller
	// that keeps it must copy it.
	snprintf(text, sizeof(text), "0x%x", errorcode);
	return text;
}

const char *OpenGL::debugSeverityString(GLenum severity)
{
	switch (severity)
	{
	case GL_DEBUG_SEVERITY_HIGH:
		return "high";
	case GL_DEBUG_SEVERITY_MEDIUM:
		return "medium";
	case GL_DEBUG_SEVERITY_LOW:
		return "low";
	// Also reached by the notification severity, which has no case of its own.
	default:
		return "unknown";
	}
}

const char *OpenGL::debugSourceString(GLenum source)
{
	switch (source)
	{
	case GL_DEBUG_SOURCE_API:
		return "API";
	case GL_DEBUG_SOURCE_WINDOW_SYSTEM:
		return "window";
	case GL_DEBUG_SOURCE_SHADER_COMPILER:
		return "shader";
	case GL_DEBUG_SOURCE_THIRD_PARTY:
		return "external";
	case GL_DEBUG_SOURCE_APPLICATION:
		return "ZODE";
	case GL_DEBUG_SOURCE_OTHER:
		return "other";
	default:
		return "unknown";
	}
}

const char *OpenGL::debugTypeString(GLenum type)
{
	switch (type)
	{
	case GL_DEBUG_TYPE_ERROR:
		return "error";
	case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR:
		return "deprecated behavior";
	case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR:
		return "undefined behavior";
	case GL_DEBUG_TYPE_PORTABILITY:
		return "portability";
	case GL_DEBUG_TYPE_PERFORMANCE:
		return "performance";
	case GL_DEBUG_TYPE_OTHER:
		return "other";
	// Markers and debug group messages have no case and end up here.
	default:
		return "unknown";
	}
}

} // opengl
} // graphics
} // voze
