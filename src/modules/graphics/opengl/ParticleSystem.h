#pragma once

#include "modules/graphics/ParticleSystem.h"
#include "modules/graphics/opengl/GLBuffer.h"

#include <memory>
#include <vector>

namespace voze
{
namespace graphics
{
namespace opengl
{

// Draws the live particles as textured quads, built on the CPU every draw,
// in one indexed draw call.
class ParticleSystem : public graphics::ParticleSystem
{
public:
	ParticleSystem(Texture *texture, uint32_t size);
	ParticleSystem(const ParticleSystem &p);
	~ParticleSystem() override;

	ParticleSystem *clone() override;
	void setBufferSize(uint32_t size) override;

	void draw(float x, float y, float angle, float sx, float sy, float ox, float oy, float kx, float ky) override;

	// The vertices of the last draw (four per particle in draw order).
	const Vertex *getVertices() const { return particleVerts.data(); }

private:
	void createVertices(uint32_t size);

	std::vector<Vertex> particleVerts;
	std::unique_ptr<QuadIndices> quadIndices;
};

} // opengl
} // graphics
} // voze
