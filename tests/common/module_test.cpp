/*
 * Exercises the module registry with fake modules that supply just a name and a kind. An instance
 * can be found by either one, and the registry holds no reference, so the last release destroys
 * the module and removes its entries. A name belongs to one instance, while a kind refers to the
 * latest one registered.
 */
#include "common/Exception.h"
#include "common/Module.h"

#include <gtest/gtest.h>

using namespace voze;

namespace
{
class FakeModule : public Module
{
public:
	FakeModule(const char *name, ModuleType type) : name(name), type(type) {}
	ModuleType getModuleType() const override { return type; }
	const char *getName() const override { return name; }

private:
	// Kept as a bare pointer, so the string must outlive the module; the tests pass literals.
	const char *name;
	ModuleType type;
};
} // namespace

TEST(Module, RegistryByNameAndKind)
{
	FakeModule *m = new FakeModule("voze.math", Module::M_MATH);
	Module::registerInstance(m);
	EXPECT_EQ(Module::getInstance("voze.math"), m);
	EXPECT_EQ(Module::getInstance<FakeModule>(Module::M_MATH), m);
	// Registering the same instance again changes nothing.
	Module::registerInstance(m);
	m->release();
	EXPECT_EQ(Module::getInstance("voze.math"), nullptr);
	EXPECT_EQ(Module::getInstance<FakeModule>(Module::M_MATH), nullptr);
}

TEST(Module, Errors)
{
	try
	{
		Module::registerInstance(nullptr);
		FAIL();
	}
	catch (const Exception &e)
	{
		EXPECT_STREQ(e.what(), "Module instance is null");
	}

	FakeModule *a = new FakeModule("voze.timer.sdl", Module::M_TIMER);
	FakeModule *b = new FakeModule("voze.timer.sdl", Module::M_TIMER);
	Module::registerInstance(a);
	try
	{
		Module::registerInstance(b);
		FAIL();
	}
	catch (const Exception &e)
	{
		EXPECT_STREQ(e.what(), "Module voze.timer.sdl already registered!");
	}
	// b was refused, so destroying it must not remove the entry a holds under the same name.
	b->release();
	EXPECT_EQ(Module::getInstance("voze.timer.sdl"), a);
	a->release();
}

TEST(Module, OverwritingAKindWarns)
{
	FakeModule *a = new FakeModule("voze.audio.openal", Module::M_AUDIO);
	FakeModule *b = new FakeModule("voze.audio.null", Module::M_AUDIO);
	Module::registerInstance(a);
	testing::internal::CaptureStdout();
	Module::registerInstance(b);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Warning: overwriting module instance voze.audio.openal with new instance voze.audio.null\n");
	EXPECT_EQ(Module::getInstance<Module>(Module::M_AUDIO), b);
	// Releasing b empties the slot of the kind. The overwritten a does not return to it, but is
	// still found by name.
	b->release();
	EXPECT_EQ(Module::getInstance<Module>(Module::M_AUDIO), nullptr);
	EXPECT_EQ(Module::getInstance("voze.audio.openal"), a);
	a->release();
}
