/*
 * Builds the joint kinds on Box2D 2.4 and gives them springs described by frequency and damping
 * ratio, which 2.4 itself takes as stiffness and damping. Each constructor fills in a Box2D
 * definition and hands it to Joint::create; whatever needs the Box2D joint has to come after that
 * call. Setters check their values before Box2D can assert on them. Joints with a spring keep
 * frequency and ratio in spring, and updateSpring converts them again after a change and before a
 * step, because the effective mass can depend on how the bodies currently lie.
 */
#include "Joints.h"
#include "Body.h"
#include "World.h"

namespace voze
{
namespace physics
{
namespace box2d
{

namespace
{

// A mass of 0, which static and kinematic bodies have, gives 0 here: the body then counts as
// immovable in the sums below.
float invMass(const b2Body *b)
{
	float m = b->GetMass();
	return m > 0.0f ? 1.0f / m : 0.0f;
}

// Inverse rotational inertia about the centre of mass.
float invInertia(const b2Body *b)
{
	if (b->IsFixedRotation())
		return 0.0f;
	b2Vec2 lc = b->GetLocalCenter();
	// GetInertia is about the body's origin, so the parallel axis term comes off. Inertia 14, mass
	// 2 and centre (1, 2) give 14 - 2 * 5 = 4, and the result is 0.25.
	float I = b->GetInertia() - b->GetMass() * b2Dot(lc, lc);
	return I > 0.0f ? 1.0f / I : 0.0f;
}

// An anchor relative to the body's centre of mass, in world axes.
b2Vec2 centreArm(const b2Body *b, const b2Vec2 &localAnchor)
{
	// Only the rotation is applied, because the result is an offset and not a world position.
	return b2Mul(b->GetTransform().q, localAnchor - b->GetLocalCenter());
}

// Box2D 2.4's own bound for joint lengths.
const float hugeLength = 100000.0f * b2_lengthUnitsPerMeter;

void checkFinite(float f, const char *text)
{
	vozeAssert(b2IsValid(f), text);
}

} // anonymous namespace

void Spring::apply(float mass, float &stiffness, float &damping) const
{
	float omega = 2.0f * b2_pi * frequency;
	stiffness = mass * omega * omega;
	damping = 2.0f * mass * ratio * omega;
}

// Distance ------------------------------------------------------------------

// A 2.4 distance joint is rigid when its minimum and maximum lengths are
// equal and a spring (or a rope) when they differ.
static void setLengthRange(b2DistanceJoint *j, float minLength, float maxLength)
{
	// Box2D clamps each bound against the other: open the range first.
	j->SetMinLength(b2_linearSlop);
	// Going from 5..5 to 2..2 without the opening step, this call would be held at the old minimum
	// of 5.
	j->SetMaxLength(maxLength);
	// Box2D raises a minimum below b2_linearSlop to that value, so the rope's 0 ends up slightly
	// above 0.
	j->SetMinLength(minLength);
}

DistanceJoint::DistanceJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, bool collide)
	: Joint(JOINT_DISTANCE, a, b)
{
	b2DistanceJointDef def;
	def.Initialize(a->get(), b->get(), anchorA, anchorB);
	def.collideConnected = collide;
	// Initialize has measured the distance between the anchors. Using it for both bounds makes the
	// joint rigid until a frequency is set.
	def.minLength = def.length;
	def.maxLength = def.length;
	def.stiffness = 0.0f;
	def.damping = 0.0f;
	create(def);
}

void DistanceJoint::setLength(float length)
{
	checkFinite(length, "b2IsValid(length)");
	// Box2D may raise a length that is too small and returns the one it kept, so the rigid range
	// below uses l and not the argument.
	float l = dj()->SetLength(length);
	if (spring.frequency > 0.0f)
		setLengthRange(dj(), b2_linearSlop, hugeLength);
	else
		setLengthRange(dj(), l, l);
}

float DistanceJoint::getLength() const
{
	return dj()->GetLength();
}

void DistanceJoint::setFrequency(float hz)
{
	checkFinite(hz, "b2IsValid(frequency)");
	spring.frequency = hz;
	// Zero and negative frequencies both mean no spring.
	bool active = hz > 0.0f;
	// Repeated calls with the same state are ignored, so the world is told of this spring only
	// once.
	setSpringActive(active);
	// The rest length survives the switch. With a length of 3, a positive frequency opens the
	// range so that the spring alone pulls towards 3, and frequency 0 pins it to 3..3 again.
	float l = dj()->GetLength();
	if (active)
		setLengthRange(dj(), b2_linearSlop, hugeLength);
	else
		setLengthRange(dj(), l, l);
	updateSpring();
}

void DistanceJoint::setDampingRatio(float ratio)
{
	checkFinite(ratio, "b2IsValid(ratio)");
	// Kept even while the frequency is 0, so it applies once a spring is turned on.
	spring.ratio = ratio;
	updateSpring();
}

void DistanceJoint::updateSpring()
{
	if (spring.frequency <= 0.0f)
	{
		dj()->SetStiffness(0.0f);
		dj()->SetDamping(0.0f);
		return;
	}
	// 2.3's effective mass along the joint's axis.
	const b2Body *bA = joint->GetBodyA();
	const b2Body *bB = joint->GetBodyB();
	b2Vec2 rA = centreArm(bA, dj()->GetLocalAnchorA());
	b2Vec2 rB = centreArm(bB, dj()->GetLocalAnchorB());
	// From anchor A to anchor B in world axes.
	b2Vec2 u = bB->GetWorldCenter() + rB - bA->GetWorldCenter() - rA;
	float length = u.Length();
	// Anchors this close together give no usable direction. A zero u also clears both lever terms
	// below, leaving only the masses.
	if (length > b2_linearSlop)
		u *= 1.0f / length;
	else
		u.SetZero();
	float crA = b2Cross(rA, u);
	float crB = b2Cross(rB, u);
	// Inverse masses plus each body's inverse inertia times its squared lever arm. Two bodies of
	// mass 2 anchored at their centres give 0.5 + 0.5 = 1, an effective mass of 1.
	float inv = invMass(bA) + invInertia(bA) * crA * crA + invMass(bB) + invInertia(bB) * crB * crB;
	float k, d;
	// Two immovable bodies give a sum of 0; mass 0 then yields no stiffness instead of a division
	// by zero.
	spring.apply(inv != 0.0f ? 1.0f / inv : 0.0f, k, d);
	dj()->SetStiffness(k);
	dj()->SetDamping(d);
}

// Rope ----------------------------------------------------------------------

RopeJoint::RopeJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, float maxLength, bool collide)
	: Joint(JOINT_ROPE, a, b)
{
	b2DistanceJointDef def;
	def.bodyA = a->get();
	def.bodyB = b->get();
	// Filled in by hand because Initialize would take the length from the present distance between
	// the anchors, while a rope's comes from the caller.
	def.localAnchorA = a->get()->GetLocalPoint(anchorA);
	def.localAnchorB = b->get()->GetLocalPoint(anchorB);
	def.collideConnected = collide;
	def.length = maxLength;
	def.minLength = 0.0f;
	def.maxLength = maxLength;
	// Without stiffness nothing pulls inside the range, so the rope acts only once it is taut.
	def.stiffness = 0.0f;
	def.damping = 0.0f;
	create(def);
	setLengthRange(dj(), 0.0f, maxLength);
}

float RopeJoint::getMaxLength() const
{
	return dj()->GetMaxLength();
}

// Mouse ---------------------------------------------------------------------

MouseJoint::MouseJoint(World *world, Body *body, b2Vec2 target)
	: Joint(JOINT_MOUSE, body, nullptr)
{
	// Checked before create, so a refusal leaves no joint behind in Box2D.
	if (body->get()->GetType() == b2_kinematicBody)
		throw Exception("Cannot attach a MouseJoint to a kinematic body");
	vozeAssert(target.IsValid(), "def->target.IsValid()");

	spring.frequency = 5.0f;
	spring.ratio = 0.7f;

	b2MouseJointDef def;
	def.bodyA = world->getGroundBody();
	def.bodyB = body->get();
	def.target = target;
	// Scaled by mass so that heavy and light bodies can be pulled with the same acceleration: mass
	// 3 gets a limit of 3000.
	def.maxForce = 1000.0f * body->get()->GetMass();
	// Written straight into the definition, as updateSpring needs an existing Box2D joint.
	spring.apply(body->get()->GetMass(), def.stiffness, def.damping);
	create(def);
	// Has to follow create: setSpringActive does nothing while joint is null.
	setSpringActive(true);
}

void MouseJoint::setFrequency(float hz)
{
	checkFinite(hz, "b2IsValid(frequency)");
	spring.frequency = hz;
	setSpringActive(hz > 0.0f);
	updateSpring();
}

void MouseJoint::setDampingRatio(float ratio)
{
	checkFinite(ratio, "b2IsValid(ratio)");
	spring.ratio = ratio;
	updateSpring();
}

void MouseJoint::updateSpring()
{
	// 2.3 used the body's mass; frequency 0 gave no spring at all.
	float k = 0.0f, d = 0.0f;
	// The dragged body is Box2D's body B, although the engine object keeps it as bodyA.
	if (spring.frequency > 0.0f)
		spring.apply(joint->GetBodyB()->GetMass(), k, d);
	mj()->SetStiffness(k);
	mj()->SetDamping(d);
}

// Revolute ------------------------------------------------------------------

RevoluteJoint::RevoluteJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, bool collide, float referenceAngle)
	: Joint(JOINT_REVOLUTE, a, b)
{
	b2RevoluteJointDef def;
	def.Initialize(a->get(), b->get(), anchorA);
	// Initialize derives both local anchors from anchorA, so B's is replaced with the caller's own
	// point.
	def.localAnchorB = b->get()->GetLocalPoint(anchorB);
	// Replaces the current angle between the bodies, which Initialize stored.
	def.referenceAngle = referenceAngle;
	def.collideConnected = collide;
	create(def);
}

void RevoluteJoint::setLimits(float lower, float upper)
{
	// Equal bounds pass; a NaN in either makes the comparison false and is refused.
	vozeAssert(lower <= upper, "lower <= upper");
	rj()->SetLimits(lower, upper);
}

// Prismatic -----------------------------------------------------------------

PrismaticJoint::PrismaticJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, b2Vec2 axis, bool collide, float referenceAngle)
	: Joint(JOINT_PRISMATIC, a, b)
{
	b2PrismaticJointDef def;
	def.Initialize(a->get(), b->get(), anchorA, axis);
	def.localAnchorB = b->get()->GetLocalPoint(anchorB);
	def.referenceAngle = referenceAngle;
	def.collideConnected = collide;
	// A new joint starts with its limit on, at 0 to 100 along the axis, until setLimits changes
	// the range.
	def.enableLimit = true;
	def.lowerTranslation = 0.0f;
	def.upperTranslation = 100.0f;
	create(def);
}

void PrismaticJoint::setLimits(float lower, float upper)
{
	vozeAssert(lower <= upper, "lower <= upper");
	pj()->SetLimits(lower, upper);
}

// Pulley --------------------------------------------------------------------

PulleyJoint::PulleyJoint(Body *a, Body *b, b2Vec2 groundA, b2Vec2 groundB, b2Vec2 anchorA, b2Vec2 anchorB, float ratio, bool collide)
	: Joint(JOINT_PULLEY, a, b)
{
	// Has to precede Initialize, which asserts the same condition itself.
	vozeAssert(ratio > b2_epsilon, "ratio > b2_epsilon");
	b2PulleyJointDef def;
	def.Initialize(a->get(), b->get(), groundA, groundB, anchorA, anchorB, ratio);
	def.collideConnected = collide;
	create(def);
}

// Gear ----------------------------------------------------------------------

GearJoint::GearJoint(Joint *joint1, Joint *joint2, float ratio, bool collide)
	: Joint(JOINT_GEAR, joint1->getBodyB(), joint2->getBodyB())
{
	b2Joint *j1 = joint1->get();
	b2Joint *j2 = joint2->get();
	vozeAssert(j1->GetType() == e_revoluteJoint || j1->GetType() == e_prismaticJoint,
	           "m_typeA == e_revoluteJoint || m_typeA == e_prismaticJoint");
	vozeAssert(j2->GetType() == e_revoluteJoint || j2->GetType() == e_prismaticJoint,
	           "m_typeB == e_revoluteJoint || m_typeB == e_prismaticJoint");
	vozeAssert(j1->GetBodyB()->GetType() == b2_dynamicBody, "m_bodyA->m_type == b2_dynamicBody");
	vozeAssert(j2->GetBodyB()->GetType() == b2_dynamicBody, "m_bodyB->m_type == b2_dynamicBody");
	vozeAssert(b2IsValid(ratio), "b2IsValid(ratio)");
	// The two bodies of one joint share a world by the check in Joint::create, so comparing the
	// first bodies covers all four.
	if (j1->GetBodyA()->GetWorld() != j2->GetBodyA()->GetWorld())
		throw Exception("Physics error: the bodies of a joint must belong to the same world");

	b2GearJointDef def;
	def.joint1 = j1;
	def.joint2 = j2;
	// A gear couples the second body of each joint, which is why those must be dynamic. They are
	// the same two bodies the base constructor received.
	def.bodyA = j1->GetBodyB();
	def.bodyB = j2->GetBodyB();
	def.ratio = ratio;
	def.collideConnected = collide;
	create(def);
}

void GearJoint::setRatio(float ratio)
{
	vozeAssert(b2IsValid(ratio), "b2IsValid(ratio)");
	gj()->SetRatio(ratio);
}

Joint *GearJoint::getJointA() const
{
	// Found through the user data that Joint::create stored in the Box2D joint, not through the
	// object map.
	Joint *j = Joint::fromBox2D(gj()->GetJoint1());
	if (j == nullptr)
		throw Exception("A joint has escaped Memoizer!");
	return j;
}

Joint *GearJoint::getJointB() const
{
	Joint *j = Joint::fromBox2D(gj()->GetJoint2());
	if (j == nullptr)
		throw Exception("A joint has escaped Memoizer!");
	return j;
}

// Friction ------------------------------------------------------------------

FrictionJoint::FrictionJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, bool collide)
	: Joint(JOINT_FRICTION, a, b)
{
	b2FrictionJointDef def;
	def.Initialize(a->get(), b->get(), anchorA);
	def.localAnchorB = b->get()->GetLocalPoint(anchorB);
	def.collideConnected = collide;
	// With both limits at 0 the joint has no effect until setMaxForce or setMaxTorque raises them.
	def.maxForce = 0.0f;
	def.maxTorque = 0.0f;
	create(def);
}

void FrictionJoint::setMaxForce(float force)
{
	vozeAssert(b2IsValid(force) && force >= 0.0f, "b2IsValid(force) && force >= 0.0f");
	fj()->SetMaxForce(force);
}

void FrictionJoint::setMaxTorque(float torque)
{
	vozeAssert(b2IsValid(torque) && torque >= 0.0f, "b2IsValid(torque) && torque >= 0.0f");
	fj()->SetMaxTorque(torque);
}

// Weld ----------------------------------------------------------------------

WeldJoint::WeldJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, bool collide, float referenceAngle)
	: Joint(JOINT_WELD, a, b)
{
	b2WeldJointDef def;
	def.Initialize(a->get(), b->get(), anchorA);
	def.localAnchorB = b->get()->GetLocalPoint(anchorB);
	def.referenceAngle = referenceAngle;
	def.collideConnected = collide;
	def.stiffness = 0.0f;
	def.damping = 0.0f;
	create(def);
}

void WeldJoint::setFrequency(float hz)
{
	checkFinite(hz, "b2IsValid(frequency)");
	spring.frequency = hz;
	setSpringActive(hz > 0.0f);
	updateSpring();
}

void WeldJoint::setDampingRatio(float ratio)
{
	checkFinite(ratio, "b2IsValid(ratio)");
	spring.ratio = ratio;
	updateSpring();
}

void WeldJoint::updateSpring()
{
	// Zero stiffness makes a weld rigid, so these values are also the right result for frequency
	// 0.
	float k = 0.0f, d = 0.0f;
	if (spring.frequency > 0.0f)
	{
		// 2.3's angular effective mass.
		float inv = invInertia(joint->GetBodyA()) + invInertia(joint->GetBodyB());
		// Only rotation is sprung, so masses play no part. Inertias of 2 and 2 give a sum of 1 and
		// an effective inertia of 1; if neither body can turn, the stiffness stays 0.
		spring.apply(inv > 0.0f ? 1.0f / inv : 0.0f, k, d);
	}
	wj()->SetStiffness(k);
	wj()->SetDamping(d);
}

// Wheel ---------------------------------------------------------------------

WheelJoint::WheelJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, b2Vec2 axis, bool collide)
	: Joint(JOINT_WHEEL, a, b)
{
	spring.frequency = 2.0f;
	spring.ratio = 0.7f;

	b2WheelJointDef def;
	def.Initialize(a->get(), b->get(), anchorA, axis);
	def.localAnchorB = b->get()->GetLocalPoint(anchorB);
	def.collideConnected = collide;
	def.enableMotor = false;
	def.motorSpeed = 0.0f;
	def.maxMotorTorque = 0.0f;
	create(def);
	setSpringActive(true);
	// The effective mass needs the created joint's anchors and axis, so the default spring can
	// only be converted here.
	updateSpring();
}

void WheelJoint::setSpringFrequency(float hz)
{
	checkFinite(hz, "b2IsValid(frequency)");
	spring.frequency = hz;
	setSpringActive(hz > 0.0f);
	updateSpring();
}

void WheelJoint::setSpringDampingRatio(float ratio)
{
	checkFinite(ratio, "b2IsValid(ratio)");
	spring.ratio = ratio;
	updateSpring();
}

void WheelJoint::updateSpring()
{
	// Unlike a weld, a wheel with zero stiffness has no spring at all along its axis.
	float k = 0.0f, d = 0.0f;
	if (spring.frequency > 0.0f)
	{
		// 2.3's effective mass along the suspension axis.
		const b2Body *bA = joint->GetBodyA();
		const b2Body *bB = joint->GetBodyB();
		b2Vec2 rA = centreArm(bA, wj()->GetLocalAnchorA());
		b2Vec2 rB = centreArm(bB, wj()->GetLocalAnchorB());
		b2Vec2 dd = bB->GetWorldCenter() + rB - bA->GetWorldCenter() - rA;
		// The axis is stored in body A's frame and turns with it.
		b2Vec2 ax = b2Mul(bA->GetTransform().q, wj()->GetLocalAxisA());
		// A's lever arm reaches to B's anchor, hence dd + rA; B's is just its own anchor offset.
		float sAx = b2Cross(dd + rA, ax);
		float sBx = b2Cross(rB, ax);
		// With masses 4 and 1 and no lever arms the sum is 0.25 + 1 = 1.25, an effective mass of
		// 0.8.
		float inv = invMass(bA) + invMass(bB) + invInertia(bA) * sAx * sAx + invInertia(bB) * sBx * sBx;
		spring.apply(inv > 0.0f ? 1.0f / inv : 0.0f, k, d);
	}
	wj()->SetStiffness(k);
	wj()->SetDamping(d);
}

// Motor ---------------------------------------------------------------------

MotorJoint::MotorJoint(Body *a, Body *b, float correctionFactor, bool collide)
	: Joint(JOINT_MOTOR, a, b)
{
	vozeAssert(b2IsValid(correctionFactor) && 0.0f <= correctionFactor && correctionFactor <= 1.0f,
	           "b2IsValid(factor) && 0.0f <= factor && factor <= 1.0f");
	b2MotorJointDef def;
	// Takes the bodies' present offset and angle as the target the motor holds.
	def.Initialize(a->get(), b->get());
	def.collideConnected = collide;
	def.maxForce = 1.0f;
	def.maxTorque = 1.0f;
	def.correctionFactor = correctionFactor;
	create(def);
}

void MotorJoint::setMaxForce(float force)
{
	vozeAssert(b2IsValid(force) && force >= 0.0f, "b2IsValid(force) && force >= 0.0f");
	mj()->SetMaxForce(force);
}

void MotorJoint::setMaxTorque(float torque)
{
	vozeAssert(b2IsValid(torque) && torque >= 0.0f, "b2IsValid(torque) && torque >= 0.0f");
	mj()->SetMaxTorque(torque);
}

void MotorJoint::setCorrectionFactor(float factor)
{
	// Both ends of the range are allowed; NaN is refused.
	vozeAssert(b2IsValid(factor) && 0.0f <= factor && factor <= 1.0f, "b2IsValid(factor) && 0.0f <= factor && factor <= 1.0f");
	mj()->SetCorrectionFactor(factor);
}

} // box2d
} // physics
} // voze
