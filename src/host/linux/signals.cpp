#include "host/signals.h"

#include <atomic>
#include <csignal>

namespace voze
{
namespace signals
{

namespace
{

// Lock-free atomics only: they are touched from the signal handler.
std::atomic<int> received(0);
std::atomic<bool> pending(false);
std::atomic<int> listeners(0);

void endBySignal(int sig)
{
	struct sigaction sa = {};
	sa.sa_handler = SIG_DFL;
	sigemptyset(&sa.sa_mask);
	sigaction(sig, &sa, nullptr);
	// Blocked while this handler runs; delivered (with its default action,
	// ending the process) as soon as the handler returns.
	raise(sig);
}

void onSignal(int sig)
{
	if (received.fetch_add(1) > 0 || listeners.load() <= 0)
	{
		endBySignal(sig);
		return;
	}
	pending.store(true);
}

} // anonymous namespace

void install()
{
	struct sigaction sa = {};
	sa.sa_handler = onSignal;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_RESTART;
	sigaction(SIGINT, &sa, nullptr);
	sigaction(SIGTERM, &sa, nullptr);

	// A write past the file-size limit (ulimit -f) would end the game with
	// SIGXFSZ, in the middle of a save. Ignored, the write fails with EFBIG
	// instead and the save reports it as any other failed write.
	signal(SIGXFSZ, SIG_IGN);
}

bool takeQuitRequest()
{
	return pending.load(std::memory_order_relaxed) && pending.exchange(false);
}

void setQuitListener(bool present)
{
	listeners.fetch_add(present ? 1 : -1);
}

} // signals
} // voze
