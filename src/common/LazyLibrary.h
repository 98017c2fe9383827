#pragma once

// A shared library that the engine opens the first time one of its functions
// is called instead of at program start, for libraries only some games need
// (see "Start-up and memory" in docs/developing.md). The loader files define
// the library's functions under their own names and types, each finding its
// counterpart once:
//
//   VOZE_LAZY_LIBRARY(curl, "libcurl.so.4", "HTTPS requests")
//   CURL *curl_easy_init(void) { VOZE_LAZY_REAL(curl(), curl_easy_init); return real ? real() : nullptr; }

#include <dlfcn.h>

#include <cstdio>

namespace voze
{

class LazyLibrary
{
public:
	// `what` names what the library serves, for the one line printed when it
	// cannot be opened.
	LazyLibrary(const char *soname, const char *what)
		: handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL))
	{
		if (handle == nullptr)
			fprintf(stderr, "%s are unavailable: %s\n", what, dlerror());
	}

	// Null when the library or the function is missing.
	template <typename F>
	F *find(const char *name) const
	{
		return handle != nullptr ? (F *) dlsym(handle, name) : nullptr;
	}

private:
	void *const handle;
};

} // voze

// Declares `real`, the library's own function of that name (null when missing),
// looked up on the first call.
#define VOZE_LAZY_REAL(library, name) static auto *const real = (library).find<decltype(::name)>(#name)

// Defines `accessor()`, the library (opened on the first call), for a loader
// file; `what` is as for LazyLibrary.
#define VOZE_LAZY_LIBRARY(accessor, soname, what) \
	voze::LazyLibrary &accessor() \
	{ \
		static voze::LazyLibrary library(soname, what); \
		return library; \
	}
