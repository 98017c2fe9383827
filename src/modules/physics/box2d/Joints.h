#pragma once

#include "Joint.h"

namespace voze
{
namespace physics
{
namespace box2d
{

// Box2D 2.4 takes a spring's stiffness and damping where 2.3 took its
// frequency and damping ratio. The joints below keep frequency and ratio as
// their values and, before every step, convert them with the effective mass
// 2.3 used for that joint at that moment: k = m * w^2 and c = 2 * m * zeta * w
// with w = 2 * pi * frequency. A 1 Hz spring therefore swings once a second
// whatever the bodies weigh. Frequency 0 means what it meant in 2.3: rigid
// for distance and weld joints, no spring for wheel and mouse joints.
struct Spring
{
	float frequency = 0.0f;
	float ratio = 0.0f;

	void apply(float mass, float &stiffness, float &damping) const;
};

class DistanceJoint : public Joint
{
public:
	DistanceJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, bool collide);
	b2DistanceJoint *dj() const { return (b2DistanceJoint *) joint; }

	void setLength(float length);
	float getLength() const;
	void setFrequency(float hz);
	float getFrequency() const { return spring.frequency; }
	void setDampingRatio(float ratio);
	float getDampingRatio() const { return spring.ratio; }
	void updateSpring() override;

private:
	Spring spring;
};

// Box2D 2.4 has no rope joint: a distance joint whose lengths may range from
// (next to) nothing up to the rope's maximum, without a spring, behaves as one.
class RopeJoint : public Joint
{
public:
	RopeJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, float maxLength, bool collide);
	b2DistanceJoint *dj() const { return (b2DistanceJoint *) joint; }
	float getMaxLength() const;
};

class MouseJoint : public Joint
{
public:
	MouseJoint(World *world, Body *body, b2Vec2 target);
	b2MouseJoint *mj() const { return (b2MouseJoint *) joint; }

	void setFrequency(float hz);
	float getFrequency() const { return spring.frequency; }
	void setDampingRatio(float ratio);
	float getDampingRatio() const { return spring.ratio; }
	void updateSpring() override;

private:
	Spring spring;
};

class RevoluteJoint : public Joint
{
public:
	RevoluteJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, bool collide, float referenceAngle);
	b2RevoluteJoint *rj() const { return (b2RevoluteJoint *) joint; }
	void setLimits(float lower, float upper);
};

class PrismaticJoint : public Joint
{
public:
	PrismaticJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, b2Vec2 axis, bool collide, float referenceAngle);
	b2PrismaticJoint *pj() const { return (b2PrismaticJoint *) joint; }
	void setLimits(float lower, float upper);
};

class PulleyJoint : public Joint
{
public:
	PulleyJoint(Body *a, Body *b, b2Vec2 groundA, b2Vec2 groundB, b2Vec2 anchorA, b2Vec2 anchorB, float ratio, bool collide);
	b2PulleyJoint *pj() const { return (b2PulleyJoint *) joint; }
};

class GearJoint : public Joint
{
public:
	GearJoint(Joint *joint1, Joint *joint2, float ratio, bool collide);
	b2GearJoint *gj() const { return (b2GearJoint *) joint; }
	void setRatio(float ratio);
	Joint *getJointA() const;
	Joint *getJointB() const;
};

class FrictionJoint : public Joint
{
public:
	FrictionJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, bool collide);
	b2FrictionJoint *fj() const { return (b2FrictionJoint *) joint; }
	void setMaxForce(float force);
	void setMaxTorque(float torque);
};

class WeldJoint : public Joint
{
public:
	WeldJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, bool collide, float referenceAngle);
	b2WeldJoint *wj() const { return (b2WeldJoint *) joint; }

	void setFrequency(float hz);
	float getFrequency() const { return spring.frequency; }
	void setDampingRatio(float ratio);
	float getDampingRatio() const { return spring.ratio; }
	void updateSpring() override;

private:
	Spring spring;
};

class WheelJoint : public Joint
{
public:
	WheelJoint(Body *a, Body *b, b2Vec2 anchorA, b2Vec2 anchorB, b2Vec2 axis, bool collide);
	b2WheelJoint *wj() const { return (b2WheelJoint *) joint; }

	void setSpringFrequency(float hz);
	float getSpringFrequency() const { return spring.frequency; }
	void setSpringDampingRatio(float ratio);
	float getSpringDampingRatio() const { return spring.ratio; }
	void updateSpring() override;

private:
	Spring spring;
};

class MotorJoint : public Joint
{
public:
	MotorJoint(Body *a, Body *b, float correctionFactor, bool collide);
	b2MotorJoint *mj() const { return (b2MotorJoint *) joint; }
	void setMaxForce(float force);
	void setMaxTorque(float torque);
	void setCorrectionFactor(float factor);
};

} // box2d
} // physics
} // voze
