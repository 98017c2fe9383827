// Box2D 2.3 collided chains and edges on both sides; 2.4 makes every chain
// edge one-sided (its right side, for a counter-clockwise winding, is solid,
// the left side lets shapes through). Games written for 2.3 lay chains in
// either winding and expect both to hold, so this file replaces the contact
// classes Box2D registers for edge and chain against circle and polygon with
// ones that keep 2.4's one-sided algorithm, with its ghost-vertex smoothing,
// but turn the edge to face the other shape's centroid first. A shape then
// collides with whichever side it is on, and ghost vertices still stop
// snagging on the joins between chain edges.
//
// Ghost vertices that were not set (an open chain's ends, an edge without
// neighbours) are stored folded back onto the edge itself (for edge v1-v2 the
// previous ghost is v2 and the next is v1). 2.4's one-sided algorithm treats
// such a neighbour as a free corner, which is 2.3's behaviour without a ghost.
//
// The same registration wraps every destroy function, so that a Contact
// object still held by Lua is invalidated when Box2D frees its contact, even
// one that never touched and so never reached EndContact.

#include "Physics.h"
#include "Contact.h"

#include <mutex>
#include <new>

namespace voze
{
namespace physics
{
namespace box2d
{

namespace
{

class TwoSidedEdgeContact : public b2Contact
{
public:
	TwoSidedEdgeContact(b2Fixture *fA, int32 indexA, b2Fixture *fB, int32 indexB)
		: b2Contact(fA, indexA, fB, indexB)
	{
	}

	void Evaluate(b2Manifold *manifold, const b2Transform &xfA, const b2Transform &xfB) override
	{
		b2EdgeShape edge;
		const b2Shape *shapeA = m_fixtureA->GetShape();
		if (shapeA->GetType() == b2Shape::e_chain)
			((const b2ChainShape *) shapeA)->GetChildEdge(&edge, m_indexA);
		else
			edge = *(const b2EdgeShape *) shapeA;
		edge.m_oneSided = true;

		const b2Shape *shapeB = m_fixtureB->GetShape();
		b2Vec2 centerB = shapeB->GetType() == b2Shape::e_circle ? ((const b2CircleShape *) shapeB)->m_p
		                                                        : ((const b2PolygonShape *) shapeB)->m_centroid;
		b2Vec2 c = b2MulT(xfA, b2Mul(xfB, centerB));

		// The solid side is to the right of v1->v2; turn the edge round when
		// the other shape is on its left.
		if (b2Cross(edge.m_vertex2 - edge.m_vertex1, c - edge.m_vertex1) > 0.0f)
		{
			std::swap(edge.m_vertex1, edge.m_vertex2);
			std::swap(edge.m_vertex0, edge.m_vertex3);
		}

		if (shapeB->GetType() == b2Shape::e_circle)
			b2CollideEdgeAndCircle(manifold, &edge, xfA, (const b2CircleShape *) shapeB, xfB);
		else
			b2CollideEdgeAndPolygon(manifold, &edge, xfA, (const b2PolygonShape *) shapeB, xfB);
	}

	static b2Contact *create(b2Fixture *fA, int32 indexA, b2Fixture *fB, int32 indexB, b2BlockAllocator *allocator)
	{
		void *mem = allocator->Allocate(sizeof(TwoSidedEdgeContact));
		return new (mem) TwoSidedEdgeContact(fA, indexA, fB, indexB);
	}

	static void destroy(b2Contact *contact, b2BlockAllocator *allocator)
	{
		Contact::onDestroyed(contact);
		((TwoSidedEdgeContact *) contact)->~TwoSidedEdgeContact();
		allocator->Free(contact, sizeof(TwoSidedEdgeContact));
	}
};

// Box2D's registrations, saved before they are replaced.
b2ContactRegister original[b2Shape::e_typeCount][b2Shape::e_typeCount];

class Registry : public b2Contact
{
public:
	static void install()
	{
		if (!s_initialized)
		{
			InitializeRegisters();
			s_initialized = true;
		}

		for (int a = 0; a < b2Shape::e_typeCount; a++)
			for (int b = 0; b < b2Shape::e_typeCount; b++)
				original[a][b] = s_registers[a][b];

		// Every contact goes through one destroy function, which reports the
		// contact and then hands it to the class that made it.
		for (int a = 0; a < b2Shape::e_typeCount; a++)
			for (int b = 0; b < b2Shape::e_typeCount; b++)
				if (s_registers[a][b].destroyFcn != nullptr)
					s_registers[a][b].destroyFcn = destroyOriginal;

		const b2Shape::Type edges[] = { b2Shape::e_edge, b2Shape::e_chain };
		const b2Shape::Type solids[] = { b2Shape::e_circle, b2Shape::e_polygon };
		for (b2Shape::Type e : edges)
			for (b2Shape::Type s : solids)
				AddType(TwoSidedEdgeContact::create, TwoSidedEdgeContact::destroy, e, s);
	}

	static void destroyOriginal(b2Contact *contact, b2BlockAllocator *allocator)
	{
		Contact::onDestroyed(contact);
		b2Shape::Type a = contact->GetFixtureA()->GetType();
		b2Shape::Type b = contact->GetFixtureB()->GetType();
		original[a][b].destroyFcn(contact, allocator);
	}
};

std::once_flag installed;

} // anonymous namespace

void installTwoSidedContacts()
{
	std::call_once(installed, Registry::install);
}

} // box2d
} // physics
} // voze
