// libcurl is loaded when the first HTTPS request needs it, not when the
// program starts: with its dependencies it is some thirty libraries whose
// loading and symbol binding cost a game that makes no request about a fifth
// of its start-up. These definitions stand for the functions the engine
// calls; each looks its counterpart up in the library on first use. When the
// library cannot be loaded, they answer as libcurl does when it cannot start
// (no handles, "failed init"), which the transfer service reports.

#include "common/LazyLibrary.h"

// The type-checking macros would rename the variadic functions defined here.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <cstdarg>

namespace
{

VOZE_LAZY_LIBRARY(curl, "libcurl.so.4", "HTTPS requests")

#define VOZE_CURL_REAL(name) VOZE_LAZY_REAL(curl(), name)

// The variadic setters take one argument whose type follows from the
// option's number: a long, an object or function pointer, or a curl_off_t
// (see the CURLOPTTYPE_ constants).
enum class ArgKind { LONG, POINTER, OFF_T };

ArgKind kindOf(int option)
{
	if (option < CURLOPTTYPE_OBJECTPOINT)
		return ArgKind::LONG;
	if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
		return ArgKind::OFF_T;
	return ArgKind::POINTER;
}

// Passes a setter's one variadic argument on with its own type.
template <typename Handle, typename Option, typename Result>
Result forwardOption(Result (*real)(Handle *, Option, ...), Handle *handle, Option option, va_list ap)
{
	switch (kindOf(option))
	{
	case ArgKind::LONG:
		return real(handle, option, va_arg(ap, long));
	case ArgKind::OFF_T:
		return real(handle, option, va_arg(ap, curl_off_t));
	default:
		return real(handle, option, va_arg(ap, void *));
	}
}

} // anonymous namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
	VOZE_CURL_REAL(curl_global_init);
	return real != nullptr ? real(flags) : CURLE_FAILED_INIT;
}

CURL *curl_easy_init(void)
{
	VOZE_CURL_REAL(curl_easy_init);
	return real != nullptr ? real() : nullptr;
}

void curl_easy_cleanup(CURL *handle)
{
	VOZE_CURL_REAL(curl_easy_cleanup);
	if (real != nullptr)
		real(handle);
}

CURLcode curl_easy_setopt(CURL *handle, CURLoption option, ...)
{
	VOZE_CURL_REAL(curl_easy_setopt);
	if (real == nullptr)
		return CURLE_FAILED_INIT;
	va_list ap;
	va_start(ap, option);
	CURLcode result = forwardOption(real, handle, option, ap);
	va_end(ap);
	return result;
}

CURLcode curl_easy_getinfo(CURL *handle, CURLINFO info, ...)
{
	VOZE_CURL_REAL(curl_easy_getinfo);
	if (real == nullptr)
		return CURLE_FAILED_INIT;
	// Every query writes through one pointer.
	va_list ap;
	va_start(ap, info);
	CURLcode result = real(handle, info, va_arg(ap, void *));
	va_end(ap);
	return result;
}

const char *curl_easy_strerror(CURLcode code)
{
	VOZE_CURL_REAL(curl_easy_strerror);
	return real != nullptr ? real(code) : "libcurl is not available";
}

curl_slist *curl_slist_append(curl_slist *list, const char *text)
{
	VOZE_CURL_REAL(curl_slist_append);
	return real != nullptr ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist *list)
{
	VOZE_CURL_REAL(curl_slist_free_all);
	if (real != nullptr)
		real(list);
}

CURLM *curl_multi_init(void)
{
	VOZE_CURL_REAL(curl_multi_init);
	return real != nullptr ? real() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM *multi)
{
	VOZE_CURL_REAL(curl_multi_cleanup);
	return real != nullptr ? real(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_setopt(CURLM *multi, CURLMoption option, ...)
{
	VOZE_CURL_REAL(curl_multi_setopt);
	if (real == nullptr)
		return CURLM_INTERNAL_ERROR;
	va_list ap;
	va_start(ap, option);
	CURLMcode result = forwardOption(real, multi, option, ap);
	va_end(ap);
	return result;
}

CURLMcode curl_multi_add_handle(CURLM *multi, CURL *handle)
{
	VOZE_CURL_REAL(curl_multi_add_handle);
	return real != nullptr ? real(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM *multi, CURL *handle)
{
	VOZE_CURL_REAL(curl_multi_remove_handle);
	return real != nullptr ? real(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM *multi, int *running)
{
	VOZE_CURL_REAL(curl_multi_perform);
	return real != nullptr ? real(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM *multi, curl_waitfd extra[], unsigned int count, int timeout, int *ret)
{
	VOZE_CURL_REAL(curl_multi_poll);
	return real != nullptr ? real(multi, extra, count, timeout, ret) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM *multi)
{
	VOZE_CURL_REAL(curl_multi_wakeup);
	return real != nullptr ? real(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg *curl_multi_info_read(CURLM *multi, int *queued)
{
	VOZE_CURL_REAL(curl_multi_info_read);
	if (real == nullptr)
	{
		*queued = 0;
		return nullptr;
	}
	return real(multi, queued);
}

} // extern "C"
