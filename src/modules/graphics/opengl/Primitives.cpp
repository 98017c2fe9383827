// The immediate-mode shapes of the graphics module: every curve becomes a
// list of vertices here and is drawn as a triangle fan or as a polyline, from
// client arrays with the default (white) texture, coloured by setColor.

#include "modules/graphics/opengl/Graphics.h"
#include "modules/graphics/opengl/Polyline.h"
#include "common/Exception.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace voze
{
namespace graphics
{
namespace opengl
{

namespace
{

const float PI = 3.14159265358979323846f;

// Far more than any screen shows; stops a huge radius or count from
// allocating gigabytes.
const int MAX_SEGMENTS = 1 << 22;

void checkSegments(int n)
{
	if (n > MAX_SEGMENTS)
		throw Exception("Too many segments: %d (at most %d)", n, MAX_SEGMENTS);
}

// Client vertex arrays of the shapes never live on the stack and always have
// room after them: Mesa's no-op driver (GALLIUM_NOOP, which the instruction
// counts run on) takes a client array for a buffer object and writes a few
// bytes up to 0xa0 past its start. On the stack those writes land in the
// callers' frames, which crashes a compiled Lua caller of the FFI path.
const size_t CLIENT_ARRAY_FLOATS = 64;

alignas(16) float rectangleCoords[CLIENT_ARRAY_FLOATS];

std::vector<float> &scratchCoords(size_t count)
{
	static std::vector<float> coords;
	try
	{
		if (coords.capacity() < CLIENT_ARRAY_FLOATS)
			coords.reserve(CLIENT_ARRAY_FLOATS);
		coords.resize(count);
	}
	catch (const std::bad_alloc &)
	{
		throw Exception("Out of memory.");
	}
	return coords;
}

// count points (cx + a cos(phi), cy + b sin(phi)) for phi = start + i step,
// written as x, y pairs. A unit vector is rotated by the step instead of
// taking a sine and cosine per point; the rotation runs in double, so even
// millions of steps stay on the curve to well under a float's precision.
float *arcPoints(float *out, float cx, float cy, float a, float b, double start, double step, size_t count)
{
	const double c = std::cos(step), s = std::sin(step);
	double x = std::cos(start), y = std::sin(start);
	for (size_t i = 0; i < count; i++)
	{
		*out++ = cx + a * (float) x;
		*out++ = cy + b * (float) y;
		double t = x * c - y * s;
		y = x * s + y * c;
		x = t;
	}
	return out;
}

// Up to this many points a whole circle is rotated in float, as a float
// program would: the rounding of the step (a relative error near 1e-7 per
// step) moves the last point by well under a tenth of a pixel even for a
// radius of a thousand pixels.
const int FLOAT_CIRCLE_POINTS = 256;

// count points of a circle of radius r from angle 0: one rotation of the
// offset from the centre per point.
void floatCirclePoints(float *out, float cx, float cy, float r, float step, int count)
{
	const float c = std::cos(step), s = std::sin(step);
	float x = r, y = 0.0f;
	for (int i = 0; i < count; i++)
	{
		out[2 * i] = cx + x;
		out[2 * i + 1] = cy + y;
		float t = x * c - y * s;
		y = x * s + y * c;
		x = t;
	}
}

// n points of an ellipse from angle 0, plus a copy of the first.
std::vector<float> &ellipseCoords(float x, float y, float a, float b, int n)
{
	checkSegments(n);
	if (n < 2)
		n = 1;
	std::vector<float> &c = scratchCoords(2 * (size_t) n + 2);
	if (a == b && n <= FLOAT_CIRCLE_POINTS && std::isfinite(a))
		floatCirclePoints(c.data(), x, y, a, (float) (2.0 * M_PI / (double) n), n);
	else
		arcPoints(c.data(), x, y, a, b, 0.0, 2.0 * M_PI / (double) n, (size_t) n);
	c[2 * (size_t) n] = c[0];
	c[2 * (size_t) n + 1] = c[1];
	return c;
}

} // anonymous namespace

void Graphics::points(const float *coords, const uint8_t *colors, size_t numpoints)
{
	if (!created || numpoints == 0)
		return;

	OpenGL::TempDebugGroup debuggroup("Graphics points draw");

	if (gl.canBatch(numpoints))
	{
		const OpenGL::Affine m = gl.getAffine();
		uint16_t *idx;
		uint16_t base;
		GLuint tex = gl.getDefaultTexture();
		if (gl.useNarrow(colors == nullptr ? gl.whiteGoesNarrow() : gl.coloredGoesNarrow(), tex, OpenGL::BATCH_POINTS))
		{
			Vertex *o = gl.batchAddNarrow(tex, OpenGL::BATCH_POINTS, numpoints, 0, idx, base);
			const uint8_t *cb = gl.getConstantColorBytes();
			for (size_t i = 0; i < numpoints; i++)
			{
				m.apply(coords[2 * i], coords[2 * i + 1], o[i].x, o[i].y);
				o[i].s = o[i].t = 0.0f;
				memcpy(&o[i].r, colors != nullptr ? colors + 4 * i : cb, 4);
			}
		}
		else
		{
			static const uint8_t white[4] = { 255, 255, 255, 255 };
			const float *cc = gl.getConstantColor();
			OpenGL::BatchVertex *o = gl.batchAddWide(tex, OpenGL::BATCH_POINTS, numpoints, 0, idx, base);
			for (size_t i = 0; i < numpoints; i++)
			{
				m.apply(coords[2 * i], coords[2 * i + 1], o[i].x, o[i].y);
				o[i].s = o[i].t = 0.0f;
				memcpy(&o[i].r, colors != nullptr ? colors + 4 * i : white, 4);
				memcpy(o[i].cc, cc, 4 * sizeof(float));
			}
		}
		gl.batchDone();
		return;
	}

	gl.endBatch();
	gl.prepareDraw();
	gl.bindTexture(gl.getDefaultTexture());

	uint32_t bits = OpenGL::ATTRIBFLAG_POS;
	if (colors != nullptr)
	{
		bits |= OpenGL::ATTRIBFLAG_COLOR;
		glVertexAttribPointer(OpenGL::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
	}
	gl.useVertexAttribArrays(bits);
	glVertexAttribPointer(OpenGL::ATTRIB_POS, 2, GL_FLOAT, GL_FALSE, 0, coords);

	gl.drawArrays(GL_POINTS, 0, (GLsizei) numpoints);
}

void Graphics::polyline(const float *coords, size_t count)
{
	if (!created)
		return;

	const DisplayState &state = states.back();
	float halfwidth = state.lineWidth * 0.5f;
	float pixelsize = (float) pixelSizeStack.back();
	bool overdraw = state.lineStyle == LINE_SMOOTH;

	switch (state.lineJoin)
	{
	case LINE_JOIN_NONE:
	{
		NoneJoinPolyline line;
		line.render(coords, count, count * 2, halfwidth, pixelsize, overdraw);
		line.draw();
		break;
	}
	case LINE_JOIN_BEVEL:
	{
		BevelJoinPolyline line;
		line.render(coords, count, count * 4, halfwidth, pixelsize, overdraw);
		line.draw();
		break;
	}
	case LINE_JOIN_MITER:
	default:
	{
		MiterJoinPolyline line;
		line.render(coords, count, count, halfwidth, pixelsize, overdraw);
		line.draw();
		break;
	}
	}
}

void Graphics::polygon(DrawMode mode, const float *coords, size_t count)
{
	if (mode == DRAW_LINE)
	{
		polyline(coords, count);
		return;
	}

	if (!created || count < 4)
		return;

	OpenGL::TempDebugGroup debuggroup("Filled polygon draw");

	// The closing copy of the first vertex is not part of the fan.
	size_t n = count / 2 - 1;
	if (n < 3)
		return;

	if (gl.canBatch(n))
	{
		const OpenGL::Affine m = gl.getAffine();
		uint16_t *idx;
		uint16_t base;
		GLuint tex = gl.getDefaultTexture();
		if (gl.useNarrow(gl.whiteGoesNarrow(), tex, OpenGL::BATCH_TRIANGLES))
		{
			Vertex *o = gl.batchAddNarrow(tex, OpenGL::BATCH_TRIANGLES, n, 3 * (n - 2), idx, base);
			uint32_t color;
			memcpy(&color, gl.getConstantColorBytes(), 4);
			for (size_t i = 0; i < n; i++)
			{
				m.apply(coords[2 * i], coords[2 * i + 1], o[i].x, o[i].y);
				o[i].s = o[i].t = 0.0f;
				memcpy(&o[i].r, &color, 4);
			}
		}
		else
		{
			const float *cc = gl.getConstantColor();
			OpenGL::BatchVertex *o = gl.batchAddWide(tex, OpenGL::BATCH_TRIANGLES, n, 3 * (n - 2), idx, base);
			for (size_t i = 0; i < n; i++)
			{
				m.apply(coords[2 * i], coords[2 * i + 1], o[i].x, o[i].y);
				o[i].s = o[i].t = 0.0f;
				o[i].r = o[i].g = o[i].b = o[i].a = 255;
				memcpy(o[i].cc, cc, 4 * sizeof(float));
			}
		}
		// The fan's triangles, in its order.
		for (size_t k = 1; k + 1 < n; k++)
		{
			idx[0] = base;
			idx[1] = (uint16_t) (base + k);
			idx[2] = (uint16_t) (base + k + 1);
			idx += 3;
		}
		gl.batchDone();
		return;
	}

	gl.endBatch();
	gl.prepareDraw();
	gl.bindTexture(gl.getDefaultTexture());
	gl.useVertexAttribArrays(OpenGL::ATTRIBFLAG_POS);
	glVertexAttribPointer(OpenGL::ATTRIB_POS, 2, GL_FLOAT, GL_FALSE, 0, coords);
	// The closing copy of the first vertex is not part of the fan.
	gl.drawArrays(GL_TRIANGLE_FAN, 0, (GLsizei) (count / 2 - 1));
}

void Graphics::rectangle(DrawMode mode, float x, float y, float w, float h)
{
	float *c = rectangleCoords;
	c[0] = x, c[1] = y, c[2] = x, c[3] = y + h, c[4] = x + w, c[5] = y + h, c[6] = x + w, c[7] = y, c[8] = x, c[9] = y;
	polygon(mode, c, 10);
}

void Graphics::rectangle(DrawMode mode, float x, float y, float w, float h, float rx, float ry, int n)
{
	if (rx == 0.0f || ry == 0.0f)
	{
		rectangle(mode, x, y, w, h);
		return;
	}

	// Radii stay below half the side so the corners never overlap.
	if (w >= 0.02f)
		rx = std::min(rx, w / 2.0f - 0.01f);
	if (h >= 0.02f)
		ry = std::min(ry, h / 2.0f - 0.01f);

	checkSegments(n);
	if (n < 2)
		n = 1;

	double step = (M_PI / 2.0) / (double) (n + 1);
	size_t cornerpoints = (size_t) n + 2;
	std::vector<float> &c = scratchCoords(2 * (4 * cornerpoints + 1));

	// (x + rx(1 - cos)), (y + ry(1 - sin)) and the mirrored forms.
	float *p = c.data();
	p = arcPoints(p, x + rx, y + ry, -rx, -ry, 0.0, step, cornerpoints);
	p = arcPoints(p, x + w - rx, y + ry, -rx, -ry, M_PI / 2.0, step, cornerpoints);
	p = arcPoints(p, x + w - rx, y + h - ry, -rx, -ry, M_PI, step, cornerpoints);
	p = arcPoints(p, x + rx, y + h - ry, -rx, -ry, 3.0 * M_PI / 2.0, step, cornerpoints);
	size_t k = (size_t) (p - c.data());

	c[k++] = c[0];
	c[k++] = c[1];

	polygon(mode, c.data(), k);
}

void Graphics::circle(DrawMode mode, float x, float y, float radius, int points)
{
	ellipse(mode, x, y, radius, radius, points);
}

void Graphics::ellipse(DrawMode mode, float x, float y, float a, float b, int points)
{
	std::vector<float> &c = ellipseCoords(x, y, a, b, points);
	polygon(mode, c.data(), c.size());
}

void Graphics::arc(DrawMode mode, ArcMode arcmode, float x, float y, float radius, float angle1, float angle2, int points)
{
	checkSegments(points);
	if (points < 1 || angle1 == angle2)
		return;

	if (std::fabs(angle1 - angle2) >= 2.0f * PI)
	{
		circle(mode, x, y, radius, points);
		return;
	}

	float step = (angle2 - angle1) / (float) points;
	if (step == 0.0f)
		return;

	// A closed outline of a very short arc would be a spike to the first
	// point; a filled open arc has no inside without its chord.
	if (mode == DRAW_LINE && arcmode == ARC_CLOSED && std::fabs(angle1 - angle2) < 0.06981317f)
		arcmode = ARC_OPEN;
	if (mode == DRAW_FILL && arcmode == ARC_OPEN)
		arcmode = ARC_CLOSED;

	size_t arcpoints = (size_t) points + 1;
	size_t count = 2 * arcpoints;
	if (arcmode == ARC_PIE)
		count += 4;
	else if (arcmode == ARC_CLOSED)
		count += 2;

	std::vector<float> &c = scratchCoords(count);
	size_t k = 0;

	if (arcmode == ARC_PIE)
	{
		c[k++] = x;
		c[k++] = y;
	}

	arcPoints(&c[k], x, y, radius, radius, angle1, step, arcpoints);
	k += 2 * arcpoints;

	if (arcmode == ARC_PIE)
	{
		c[k++] = x;
		c[k++] = y;
	}
	else if (arcmode == ARC_CLOSED)
	{
		c[k] = c[0];
		c[k + 1] = c[1];
		k += 2;
	}

	polygon(mode, c.data(), k);
}

} // opengl
} // graphics
} // voze
