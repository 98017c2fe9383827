/*
 * Draws a video as one textured quad over three luminance textures, one for each plane of the
 * stream's front frame. The constructor fixes the quad and creates the textures through
 * loadVolatile; after that, draw calls update, which asks the stream to swap in a newer frame and
 * copies it into the same textures. A zero texture name means there is nothing loaded, and update
 * and draw then do nothing to the stream. unloadVolatile returns to that state, so a later
 * loadVolatile can build everything again from the current front frame.
 */
#include "modules/graphics/opengl/Video.h"

#include "common/Exception.h"
#include "modules/graphics/Matrix.h"
#include "modules/graphics/opengl/Shader.h"

namespace voze
{
namespace graphics
{
namespace opengl
{

Video::Video(video::VideoStream *s)
	: stream(s)
{
	filter = Texture::getDefaultFilter();
	filter.mipmap = Texture::FILTER_NONE;

	float w = (float) stream->getWidth(), h = (float) stream->getHeight();
	// Each row is x, y, s, t. The corners zigzag (top left, bottom left, top right, bottom right),
	// so consecutive triples form the two triangles of a strip.
	const float corners[4][4] = {
		{ 0.0f, 0.0f, 0.0f, 0.0f },
		{ 0.0f, h, 0.0f, 1.0f },
		{ w, 0.0f, 1.0f, 0.0f },
		{ w, h, 1.0f, 1.0f },
	};
	for (int i = 0; i < 4; i++)
	{
		vertices[i].x = corners[i][0];
		vertices[i].y = corners[i][1];
		vertices[i].s = corners[i][2];
		vertices[i].t = corners[i][3];
		vertices[i].r = vertices[i].g = vertices[i].b = vertices[i].a = 255;
	}

	loadVolatile();
}

Video::~Video()
{
	unloadVolatile();
}

// Uploads the front frame's planes: as new textures, or into the existing
// ones.
void Video::uploadPlanes(bool create)
{
	// Queued draws must go out first, since changing a texture's contents under them would alter
	// what they show.
	gl.flushBatch();
	const video::VideoStream::Frame *f = stream->getFrontBuffer();
	const unsigned char *planes[3] = { f->yplane.data(), f->cbplane.data(), f->crplane.data() };
	// Both chroma planes share one size, which may differ from that of the luma plane.
	int widths[3] = { f->yw, f->cw, f->cw };
	int heights[3] = { f->yh, f->ch, f->ch };

	// Plane rows are packed, whatever their width: the engine keeps the
	// unpack alignment at 1 for every upload (glyphs rely on it too), so
	// it is left as it is.
	for (int i = 0; i < 3; i++)
	{
		gl.bindTexture(textures[i]);
		if (create)
			glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, widths[i], heights[i], 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
		else
			glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, widths[i], heights[i], GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
	}
}

bool Video::loadVolatile()
{
	if (!gl.isInitialized())
		return false;

	glGenTextures(3, textures);
	Texture::Wrap wrap; // clamp
	for (GLuint t : textures)
	{
		gl.bindTexture(t);
		gl.setTextureFilter(filter);
		gl.setTextureWrap(wrap);
	}
	uploadPlanes(true);
	return true;
}

void Video::unloadVolatile()
{
	for (GLuint &t : textures)
	{
		if (t != 0 && gl.isInitialized())
			gl.deleteTexture(t);
		t = 0;
	}
}

void Video::update()
{
	// The texture test comes first so that no frame is swapped in while there is nowhere to upload
	// it.
	if (textures[0] != 0 && stream->swapBuffers())
		uploadPlanes(false);
}

void Video::draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky)
{
	gl.endBatch();
	if (textures[0] == 0)
		return;

	update();

	OpenGL::TempDebugGroup debuggroup("Video draw");

	Shader *previous = Shader::current;
	bool swapped = false;
	// Only the default shader is replaced. A shader set by the game stays attached and receives
	// the three plane textures itself.
	if (Shader::current == Shader::defaultShader && Shader::getDefaultVideoShader() != nullptr)
	{
		Shader::defaultVideoShader->attach();
		swapped = true;
	}

	if (Shader::current != nullptr)
		Shader::current->setVideoTextures(textures[0], textures[1], textures[2]);

	Matrix4 t(x, y, angle, sx, sy, ox, oy, kx, ky);
	gl.drawTexture(textures[0], t, vertices);

	if (swapped && previous != nullptr)
		previous->attach();
}

void Video::setFilter(const Texture::Filter &f)
{
	if (!Texture::validateFilter(f, false))
		throw Exception("Invalid texture filter.");

	filter = f;
	for (GLuint t : textures)
	{
		if (t == 0)
			continue;
		gl.bindTexture(t);
		gl.setTextureFilter(filter);
	}
}

} // opengl
} // graphics
} // voze
