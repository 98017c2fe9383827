#pragma once

#include "modules/audio/Source.h"
#include "modules/graphics/Drawable.h"
#include "modules/graphics/Texture.h"
#include "modules/graphics/Vertex.h"
#include "modules/graphics/Volatile.h"
#include "modules/graphics/opengl/OpenGL.h"
#include "modules/video/VideoStream.h"

namespace voze
{
namespace graphics
{
namespace opengl
{

// Draws a video stream: the newest decoded frame is uploaded into three
// one-channel textures (Y, Cb, Cr) when drawn, and the video shader turns
// them into colour.
class Video : public Drawable, public Volatile
{
public:
	explicit Video(video::VideoStream *stream);
	~Video() override;

	bool loadVolatile() override;
	void unloadVolatile() override;

	void draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) override;

	// Uploads the stream's new frame, if it has one.
	void update();

	video::VideoStream *getStream() const { return stream.get(); }
	audio::Source *getSource() const { return source.get(); }
	void setSource(audio::Source *s) { source = s; }

	int getWidth() const { return stream->getWidth(); }
	int getHeight() const { return stream->getHeight(); }

	// "Invalid texture filter." for mipmap modes.
	void setFilter(const Texture::Filter &f);
	const Texture::Filter &getFilter() const { return filter; }

private:
	void uploadPlanes(bool create);

	StrongRef<video::VideoStream> stream;
	StrongRef<audio::Source> source;
	GLuint textures[3] = { 0, 0, 0 };
	Vertex vertices[4];
	Texture::Filter filter;
};

} // opengl
} // graphics
} // voze
