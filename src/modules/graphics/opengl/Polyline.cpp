#include "modules/graphics/opengl/Polyline.h"
#include "common/Exception.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace voze
{
namespace graphics
{
namespace opengl
{

// The vertex array is raw storage written once per vertex: clearing it first
// would cost as much as building the line.
static_assert(std::is_trivially_copyable<Vector>::value && std::is_trivially_destructible<Vector>::value,
              "the vertex array holds Vectors in uninitialised storage");

namespace
{

// The offsets of the core vertices from their points, which the fringe of a
// smooth strip is built from. Reused by every render: lines are drawn every
// frame.
std::vector<Vector> normalScratch;

// Below this sine of the angle between two segments they count as parallel
// (or, pointing apart, as a reversal).
const float PARALLEL_SINE = 0.05f;

Vector normalized(Vector v, float k)
{
	v.normalize(k);
	return v;
}

// Room after every client array handed to GL, in bytes: Mesa's no-op driver
// (GALLIUM_NOOP, which the instruction counts run on) writes up to 0xa0
// bytes past the start of one, and a long line's last run starts near the
// end of its arrays.
const size_t CLIENT_ARRAY_ROOM = 256;

// Quad lists draw through one 16-bit index list; longer lines are drawn in
// runs of this many quads so the indices never overflow.
const size_t QUADS_PER_RUN = 65536 / 4;

const uint16_t *quadListIndices(size_t quads)
{
	static std::vector<uint16_t> indices;
	if (indices.size() < quads * 6)
	{
		try
		{
			indices.reserve(quads * 6 + CLIENT_ARRAY_ROOM / sizeof(uint16_t));
			indices.resize(quads * 6);
		}
		catch (const std::bad_alloc &)
		{
			throw Exception("Out of memory.");
		}
		for (size_t q = 0; q < quads; q++)
		{
			uint16_t v = (uint16_t) (q * 4);
			uint16_t *i = &indices[q * 6];
			i[0] = v;
			i[1] = v + 1;
			i[2] = v + 2;
			i[3] = v;
			i[4] = v + 2;
			i[5] = v + 3;
		}
	}
	return indices.data();
}

// The per-vertex colours of a line with a fringe; reused like the normals.
Color *colorScratch(size_t n)
{
	static std::vector<Color> colors;
	n += CLIENT_ARRAY_ROOM / sizeof(Color);
	if (colors.size() < n)
	{
		try
		{
			colors.resize(n);
		}
		catch (const std::bad_alloc &)
		{
			throw Exception("Out of memory.");
		}
	}
	return colors.data();
}

// The direction of a line while it is traced: the incoming segment s, its
// length and its normal scaled to the half-width.
struct Segment
{
	Vector s;
	float len;
	Vector n;
};

// The outgoing segment q -> r. A zero-length (or overflowing) segment keeps
// the incoming direction, so repeated points never divide by zero.
inline void outgoing(const Segment &in, const Vector &q, const Vector &r, float hw, Segment &out)
{
	out.s = r - q;
	out.len = out.s.getLength();
	if (out.len > 0.0f && out.len <= FLT_MAX)
		out.n = out.s.getNormal(hw / out.len);
	else
		out = in;
}

enum Turn { TURN_STRAIGHT, TURN_REVERSE, TURN_CORNER };

// How a line with joins turns at q: on (or nearly) straight, back on itself
// (or nearly), or around a corner, with det = cross(s, t). A line that
// starts with repeated points takes the first real direction as the
// incoming one.
inline Turn joint(Segment &in, const Vector &q, const Vector &r, float hw, Segment &out, float &det)
{
	outgoing(in, q, r, hw, out);
	if (in.len <= 0.0f)
		in = out;

	det = in.s ^ out.s;
	if (in.len <= 0.0f || out.len <= 0.0f)
		return TURN_STRAIGHT;
	if (std::fabs(det) >= PARALLEL_SINE * (in.len * out.len))
		return TURN_CORNER;
	return in.s * out.s > 0.0f ? TURN_STRAIGHT : TURN_REVERSE;
}

// The intersection of the two offset lines, relative to the joint.
inline Vector miter(const Segment &in, const Segment &out, float det)
{
	float lambda = ((out.n - in.n) ^ out.s) / det;
	return in.n + in.s * lambda;
}

// Writes core vertices, and with normals on, their offsets.
template <bool NORMALS>
struct Writer
{
	Vector *v;
	Vector *n;

	inline void put(const Vector &q, const Vector &offset)
	{
		*v++ = q + offset;
		if (NORMALS)
			*n++ = offset;
	}

	inline void pair(const Vector &q, const Vector &offset)
	{
		v[0] = q + offset;
		v[1] = q - offset;
		v += 2;
		if (NORMALS)
		{
			n[0] = offset;
			n[1] = -offset;
			n += 2;
		}
	}
};

template <bool NORMALS>
inline void miterEdge(Writer<NORMALS> &w, Segment &in, const Vector &q, const Vector &r, float hw)
{
	Segment out;
	float det;
	Turn turn = joint(in, q, r, hw, out, det);
	if (turn == TURN_CORNER)
		w.pair(q, miter(in, out, det));
	else
	{
		w.pair(q, in.n);
		// The line turns back on itself: the miter would lie at infinity.
		// End the incoming band square and start the outgoing one square.
		if (turn == TURN_REVERSE)
			w.pair(q, out.n);
	}
	in = out;
}

template <bool NORMALS>
inline void bevelEdge(Writer<NORMALS> &w, Segment &in, const Vector &q, const Vector &r, float hw)
{
	Segment out;
	float det;
	Turn turn = joint(in, q, r, hw, out, det);
	if (turn == TURN_STRAIGHT)
	{
		// The normal of the incoming segment stays: straight runs keep the
		// normal of the last corner.
		w.pair(q, out.n);
		in.s = out.s;
		in.len = out.len;
		return;
	}

	if (turn == TURN_REVERSE)
	{
		// A reversal: square ends instead of a bevel at infinity.
		w.pair(q, in.n);
		w.pair(q, out.n);
	}
	else
	{
		Vector d = miter(in, out, det);
		if (det > 0.0f)
		{
			w.put(q, d);
			w.put(q, -in.n);
			w.put(q, d);
			w.put(q, -out.n);
		}
		else
		{
			w.put(q, in.n);
			w.put(q, -d);
			w.put(q, out.n);
			w.put(q, -d);
		}
	}
	in = out;
}

// The point of a flat coordinate list.
inline Vector point(const float *coords, size_t i)
{
	return Vector(coords[2 * i], coords[2 * i + 1]);
}

} // anonymous namespace

template <Polyline::Join J>
size_t Polyline::renderCore(const float *coords, size_t count, bool isLooping, float hw, Vector *out, Vector *normals)
{
	size_t npoints = count / 2;
	Segment in;
	in.s = isLooping ? point(coords, 0) - point(coords, npoints - 2) : point(coords, 1) - point(coords, 0);
	in.len = in.s.getLength();
	in.n = in.len > 0.0f ? in.s.getNormal(hw / in.len) : Vector();

	if (J == JOIN_NONE)
	{
		// Each segment is the quad of the pair at its start, once the
		// outgoing normal is known, and the pair at its end.
		Writer<false> w = { out, nullptr };
		Vector q = point(coords, 0);
		Segment next;
		outgoing(in, q, point(coords, 1), hw, next);
		in = next;
		w.pair(q, -in.n);
		for (size_t i = 1; i + 1 < npoints; i++)
		{
			q = point(coords, i);
			w.pair(q, in.n);
			outgoing(in, q, point(coords, i + 1), hw, next);
			in = next;
			w.pair(q, -in.n);
		}
		w.pair(point(coords, npoints - 1), in.n);
		return (size_t) (w.v - out);
	}

	auto trace = [&](auto &w) {
		Vector q, r = point(coords, 0);
		for (size_t i = 1; i < npoints; i++)
		{
			q = r;
			r = point(coords, i);
			if (J == JOIN_MITER)
				miterEdge(w, in, q, r, hw);
			else
				bevelEdge(w, in, q, r, hw);
		}
		// After the last point the line goes on in its last direction, or,
		// when it closes, into its first segment.
		q = r;
		r = isLooping ? point(coords, 1) : r + in.s;
		if (J == JOIN_MITER)
			miterEdge(w, in, q, r, hw);
		else
			bevelEdge(w, in, q, r, hw);
		return (size_t) (w.v - out);
	};

	if (normals != nullptr)
	{
		Writer<true> w = { out, normals };
		return trace(w);
	}
	Writer<false> w = { out, nullptr };
	return trace(w);
}

Polyline::~Polyline()
{
	std::free(vertices);
}

void Polyline::render(const float *coords, size_t count, size_t /*sizeHint*/, float halfwidth, float pixelSize,
                      bool drawOverdraw)
{
	overdraw = nullptr;
	vertexCount = overdrawVertexCount = overdrawVertexStart = 0;

	size_t npoints = count / 2;
	if (npoints < 2)
		return;

	// Every join writes at most four core vertices per point (the none join
	// exactly 4 n - 4, and four zeroed ones after them); a strip's fringe is
	// two vertices per core vertex and two more, after two joining ones; a
	// quad list's fringe is four vertices per core vertex and eight more.
	if (npoints > SIZE_MAX / (sizeof(Vector) * 48))
		throw Exception("Out of memory.");
	size_t core = 4 * npoints;
	size_t capacity = core + CLIENT_ARRAY_ROOM / sizeof(Vector);
	if (drawOverdraw)
		capacity += quads ? 4 * core : 2 + 2 * (core + 1);

	if (capacity > vertexCapacity)
	{
		Vector *grown = (Vector *) std::malloc(capacity * sizeof(Vector));
		if (grown == nullptr)
			throw Exception("Out of memory.");
		std::free(vertices);
		vertices = grown;
		vertexCapacity = capacity;
	}

	bool isLooping = point(coords, 0) == point(coords, npoints - 1);

	if (drawOverdraw)
		halfwidth -= 0.3f * pixelSize;

	Vector *normals = nullptr;
	if (drawOverdraw && !quads)
	{
		if (normalScratch.size() < core)
		{
			try
			{
				normalScratch.resize(core);
			}
			catch (const std::bad_alloc &)
			{
				throw Exception("Out of memory.");
			}
		}
		normals = normalScratch.data();
	}

	switch (join)
	{
	case JOIN_MITER:
		vertexCount = renderCore<JOIN_MITER>(coords, count, isLooping, halfwidth, vertices, normals);
		break;
	case JOIN_BEVEL:
		vertexCount = renderCore<JOIN_BEVEL>(coords, count, isLooping, halfwidth, vertices, normals);
		break;
	case JOIN_NONE:
	default:
		vertexCount = renderCore<JOIN_NONE>(coords, count, isLooping, halfwidth, vertices, normals);
		break;
	}

	if (quads)
	{
		// The slots of the pairs that belong to no segment stay, zeroed, so
		// that the fringe starts where it would after them.
		for (size_t i = 0; i < 4; i++)
			vertices[vertexCount + i] = Vector();
		if (drawOverdraw)
		{
			overdrawVertexStart = vertexCount + 4;
			overdrawVertexCount = 4 * vertexCount + 8;
			overdraw = vertices + overdrawVertexStart;
			renderQuadOverdraw(pixelSize);
		}
		return;
	}

	if (!drawOverdraw)
		return;

	// Two degenerate vertices join the core and the fringe into one strip.
	overdrawVertexStart = vertexCount + 2;
	overdrawVertexCount = 2 * vertexCount + (isLooping ? 0 : 2);
	overdraw = vertices + overdrawVertexStart;
	renderStripOverdraw(normals, pixelSize, isLooping);
	vertices[vertexCount] = vertices[vertexCount - 1];
	vertices[vertexCount + 1] = vertices[overdrawVertexStart];
}

void Polyline::renderStripOverdraw(const Vector *normals, float pixelSize, bool isLooping)
{
	const Vector *v = vertices;
	Vector *ov = overdraw;
	size_t m = vertexCount;

	// Upper band, along the line.
	for (size_t i = 0; i + 1 < m; i += 2)
	{
		ov[i] = v[i];
		ov[i + 1] = v[i] + normalized(normals[i], pixelSize);
	}

	// Lower band, back along the other side.
	for (size_t i = 0; i + 1 < m; i += 2)
	{
		size_t k = m - i - 1;
		ov[m + i] = v[k];
		ov[m + i + 1] = v[k] + normalized(normals[k], pixelSize);
	}

	if (!isLooping)
	{
		// The fringe reaches one pixel past both ends and closes at the start.
		Vector spacer = normalized(ov[1] - ov[3], pixelSize);
		ov[1] += spacer;
		ov[overdrawVertexCount - 3] += spacer;

		spacer = normalized(ov[m - 1] - ov[m - 3], pixelSize);
		ov[m - 1] += spacer;
		ov[m + 1] += spacer;

		ov[overdrawVertexCount - 2] = ov[0];
		ov[overdrawVertexCount - 1] = ov[1];
	}
}

void Polyline::renderQuadOverdraw(float pixelSize)
{
	const Vector *v = vertices;
	Vector *ov = overdraw;

	for (size_t i = 0; i + 3 < vertexCount; i += 4)
	{
		Vector s = normalized(v[i] - v[i + 3], pixelSize);
		Vector t = normalized(v[i] - v[i + 1], pixelSize);

		// Four fringe quads of (inner, outer, outer, inner) vertices.
		Vector *o = ov + 4 * i;
		o[0] = v[i];
		o[1] = v[i] + s + t;
		o[2] = v[i + 1] + s - t;
		o[3] = v[i + 1];

		o[4] = v[i + 1];
		o[5] = v[i + 1] + s - t;
		o[6] = v[i + 2] - s - t;
		o[7] = v[i + 2];

		o[8] = v[i + 2];
		o[9] = v[i + 2] - s - t;
		o[10] = v[i + 3] - s + t;
		o[11] = v[i + 3];

		o[12] = v[i + 3];
		o[13] = v[i + 3] - s + t;
		o[14] = v[i] + s + t;
		o[15] = v[i];
	}

	// The fringe block is four vertices per core vertex and eight more; the
	// last eight belong to the zeroed slots and stay degenerate.
	for (size_t i = 4 * vertexCount; i < overdrawVertexCount; i++)
		ov[i] = Vector();
}

size_t Polyline::getTotalVertexCount() const
{
	return overdraw != nullptr ? overdrawVertexStart + overdrawVertexCount : vertexCount;
}

void Polyline::drawBatched(size_t total)
{
	size_t nquads = total / 4;
	size_t nindices = quads ? nquads * 6 : (total >= 3 ? 3 * (total - 2) : 0);
	if (nindices == 0)
		return;

	const OpenGL::Affine m = gl.getAffine();
	uint16_t *idx;
	uint16_t base;
	GLuint tex = gl.getDefaultTexture();

	// The same colours as the unbatched draw: the core and the joining
	// vertices opaque, the fringe fading from its inner to its outer edge.
	size_t fringestart = overdraw != nullptr ? overdrawVertexStart : total;
	auto alpha = [&](size_t i) -> uint8_t {
		if (i < fringestart)
			return 255;
		size_t j = i - fringestart;
		if (quads)
			return (j % 4 == 1 || j % 4 == 2) ? 0 : 255;
		return (j % 2 == 1) ? 0 : 255;
	};

	if (gl.useNarrow(overdraw == nullptr ? gl.whiteGoesNarrow() : gl.coloredGoesNarrow(), tex, OpenGL::BATCH_TRIANGLES))
	{
		Vertex *o = gl.batchAddNarrow(tex, OpenGL::BATCH_TRIANGLES, total, nindices, idx, base);
		uint8_t cb[4];
		memcpy(cb, gl.getConstantColorBytes(), 4);
		for (size_t i = 0; i < total; i++)
		{
			m.apply(vertices[i].x, vertices[i].y, o[i].x, o[i].y);
			o[i].s = o[i].t = 0.0f;
			memcpy(&o[i].r, cb, 4);
			if (i >= fringestart)
				o[i].a = alpha(i);
		}
	}
	else
	{
		const float *cc = gl.getConstantColor();
		OpenGL::BatchVertex *o = gl.batchAddWide(tex, OpenGL::BATCH_TRIANGLES, total, nindices, idx, base);
		for (size_t i = 0; i < total; i++)
		{
			m.apply(vertices[i].x, vertices[i].y, o[i].x, o[i].y);
			o[i].s = o[i].t = 0.0f;
			o[i].r = o[i].g = o[i].b = 255;
			o[i].a = alpha(i);
			memcpy(o[i].cc, cc, 4 * sizeof(float));
		}
	}

	if (quads)
	{
		for (size_t q = 0; q < nquads; q++)
		{
			uint16_t v = (uint16_t) (base + q * 4);
			uint16_t *i = idx + q * 6;
			i[0] = v;
			i[1] = (uint16_t) (v + 1);
			i[2] = (uint16_t) (v + 2);
			i[3] = v;
			i[4] = (uint16_t) (v + 2);
			i[5] = (uint16_t) (v + 3);
		}
	}
	else
	{
		// The strip's triangles, in its order.
		for (size_t k = 0; k + 2 < total; k++)
		{
			uint16_t *i = idx + k * 3;
			i[0] = (uint16_t) (base + k);
			i[1] = (uint16_t) (base + k + 1);
			i[2] = (uint16_t) (base + k + 2);
		}
	}
	gl.batchDone();
}

void Polyline::draw()
{
	OpenGL::TempDebugGroup debuggroup("Line draw");

	size_t total = getTotalVertexCount();
	if (total == 0)
		return;

	if (gl.canBatch(total))
	{
		drawBatched(total);
		return;
	}
	gl.endBatch();

	const uint16_t *indices = nullptr;
	if (quads)
		indices = quadListIndices(std::min(total / 4, QUADS_PER_RUN));

	Color *colors = nullptr;
	if (overdraw != nullptr)
	{
		colors = colorScratch(total);
		Color opaque, faded;
		opaque.r = opaque.g = opaque.b = opaque.a = 255;
		faded = opaque;
		faded.a = 0;
		std::fill(colors, colors + overdrawVertexStart, opaque);

		// The fringe fades out: its inner edge is opaque, its outer edge
		// transparent. Strips alternate inner and outer vertices, quads are
		// (inner, outer, outer, inner); both counts are whole periods.
		Color *c = colors + overdrawVertexStart;
		if (quads)
		{
			for (size_t i = 0; i + 3 < overdrawVertexCount; i += 4)
			{
				c[i] = opaque;
				c[i + 1] = faded;
				c[i + 2] = faded;
				c[i + 3] = opaque;
			}
		}
		else
		{
			for (size_t i = 0; i + 1 < overdrawVertexCount; i += 2)
			{
				c[i] = opaque;
				c[i + 1] = faded;
			}
		}
	}

	gl.prepareDraw();
	gl.bindTexture(gl.getDefaultTexture());

	if (colors != nullptr)
		gl.useVertexAttribArrays(OpenGL::ATTRIBFLAG_POS | OpenGL::ATTRIBFLAG_COLOR);
	else
		gl.useVertexAttribArrays(OpenGL::ATTRIBFLAG_POS);

	if (!quads)
	{
		if (colors != nullptr)
			glVertexAttribPointer(OpenGL::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
		glVertexAttribPointer(OpenGL::ATTRIB_POS, 2, GL_FLOAT, GL_FALSE, 0, vertices);
		gl.drawArrays(drawMode, 0, (GLsizei) total);
		return;
	}

	size_t quadcount = total / 4;
	for (size_t first = 0; first < quadcount; first += QUADS_PER_RUN)
	{
		size_t n = std::min(QUADS_PER_RUN, quadcount - first);
		size_t base = first * 4;
		if (colors != nullptr)
			glVertexAttribPointer(OpenGL::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors + base);
		glVertexAttribPointer(OpenGL::ATTRIB_POS, 2, GL_FLOAT, GL_FALSE, 0, vertices + base);
		gl.drawElements(GL_TRIANGLES, (GLsizei) (n * 6), GL_UNSIGNED_SHORT, indices);
	}
}

} // opengl
} // graphics
} // voze
