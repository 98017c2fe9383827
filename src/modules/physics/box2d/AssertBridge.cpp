// Last line of defence against Box2D's assertions.
//
// Debian's Box2D 2.4 is built with its assertions on, and a failed one calls
// the C library's __assert_fail, which aborts the process. The physics
// wrappers check every condition Lua input could break before calling Box2D
// (see Physics.h), so this should never run; should a check we do not know of
// still fail inside Box2D, the program defines __assert_fail itself (the
// executable's definition takes precedence over the C library's for every
// shared library) and turns failures raised by Box2D code into the engine's
// "Box2D assertion failed: %s" exception, which the wrapper boundary turns
// into a Lua error. Assertions of any other code keep the C library's
// behaviour. (Box2D was compiled believing __assert_fail never returns nor
// throws, so in a Box2D function that has cleanups the exception still ends
// the process; everywhere else it reaches the wrapper.)

// This file must not see <assert.h>: the C library declares __assert_fail
// as not throwing.
#include "common/Exception.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

typedef void (*AssertFailFn)(const char *, const char *, unsigned int, const char *);

bool raisedByBox2D(const char *file, void *caller)
{
	// Box2D's inline functions compiled into the engine carry its header path.
	if (file != nullptr && std::strstr(file, "box2d/") != nullptr)
		return true;
	Dl_info info;
	if (caller != nullptr && dladdr(caller, &info) != 0 && info.dli_fname != nullptr)
		return std::strstr(info.dli_fname, "libbox2d") != nullptr;
	return false;
}

} // anonymous namespace

extern "C" __attribute__((visibility("default"), used, noreturn)) void __assert_fail(
	const char *assertion, const char *file, unsigned int line, const char *function)
{
	if (raisedByBox2D(file, __builtin_return_address(0)))
		throw voze::Exception("Box2D assertion failed: %s", assertion);

	AssertFailFn next = (AssertFailFn) dlsym(RTLD_NEXT, "__assert_fail");
	if (next != nullptr)
		next(assertion, file, line, function);
	fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", file, line, function, assertion);
	abort();
}
