// Channel throughput next to the bare queue a careful C++ programmer would
// write (a mutex, a condition variable and a deque that, like the channel,
// notifies only when somebody waits): push/pop pairs on one thread, and a
// producer thread feeding a consumer that waits (demand). Both sides carry
// numbers: the bare queue as doubles, the channel as the values it carries
// between Lua states. The ratios come from runs that alternate the two sides
// (BM_*_Alternating). Goals: at least 0.9x the bare queue's throughput for
// both.

#include "modules/thread/Channel.h"
#include "../common/ratio_main.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using voze::Variant;
using voze::thread::Channel;

class BareQueue
{
public:
	void push(double v)
	{
		std::lock_guard<std::mutex> lock(mutex);
		queue.push_back(v);
		if (waiting > 0)
			cond.notify_all();
	}
	bool pop(double &v)
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (queue.empty())
			return false;
		v = queue.front();
		queue.pop_front();
		return true;
	}
	double demand()
	{
		std::unique_lock<std::mutex> lock(mutex);
		waiting++;
		cond.wait(lock, [this] { return !queue.empty(); });
		waiting--;
		double v = queue.front();
		queue.pop_front();
		return v;
	}

private:
	std::mutex mutex;
	std::condition_variable cond;
	std::deque<double> queue;
	int waiting = 0;
};

const int BATCH = 1000;

// One batch of each kind of work, on each side.
void pushPopBare(BareQueue &q)
{
	for (int i = 0; i < BATCH; i++)
		q.push(i);
	double v;
	for (int i = 0; i < BATCH; i++)
	{
		q.pop(v);
		benchmark::DoNotOptimize(v);
	}
}

void pushPopChannel(Channel *c)
{
	for (int i = 0; i < BATCH; i++)
		c->push(Variant((double) i));
	Variant v;
	for (int i = 0; i < BATCH; i++)
	{
		c->pop(&v);
		benchmark::DoNotOptimize(v);
	}
}

void producerConsumerBare(BareQueue &q)
{
	std::thread producer([&] {
		for (int i = 0; i < BATCH; i++)
			q.push(i);
	});
	double sum = 0;
	for (int i = 0; i < BATCH; i++)
		sum += q.demand();
	producer.join();
	benchmark::DoNotOptimize(sum);
}

void producerConsumerChannel(Channel *c)
{
	std::thread producer([&] {
		for (int i = 0; i < BATCH; i++)
			c->push(Variant((double) i));
	});
	double sum = 0;
	Variant v;
	for (int i = 0; i < BATCH; i++)
	{
		c->demand(&v);
		sum += v.getData().number;
	}
	producer.join();
	benchmark::DoNotOptimize(sum);
}

void BM_PushPop_Bare(benchmark::State &state)
{
	BareQueue q;
	for (auto _ : state)
		pushPopBare(q);
	state.SetItemsProcessed(state.iterations() * BATCH * 2);
}
BENCHMARK(BM_PushPop_Bare);

void BM_PushPop_Channel(benchmark::State &state)
{
	Channel *c = new Channel();
	for (auto _ : state)
		pushPopChannel(c);
	state.SetItemsProcessed(state.iterations() * BATCH * 2);
	c->release();
}
BENCHMARK(BM_PushPop_Channel);

void BM_ProducerConsumer_Bare(benchmark::State &state)
{
	BareQueue q;
	for (auto _ : state)
		producerConsumerBare(q);
	state.SetItemsProcessed(state.iterations() * BATCH * 2);
}
BENCHMARK(BM_ProducerConsumer_Bare)->UseRealTime();

void BM_ProducerConsumer_Channel(benchmark::State &state)
{
	Channel *c = new Channel();
	for (auto _ : state)
		producerConsumerChannel(c);
	state.SetItemsProcessed(state.iterations() * BATCH * 2);
	c->release();
}
BENCHMARK(BM_ProducerConsumer_Channel)->UseRealTime();

double threadSeconds()
{
	timespec ts {};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

double wallSeconds()
{
	timespec ts {};
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

// Bare time / channel time (throughput ratio) of every repetition.
std::vector<double> pushPopRatios, producerConsumerRatios;

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0.0 : v[v.size() / 2];
}

// The two sides by turns inside each iteration, the first changing every
// time, so that the load of a shared machine, which changes from second to
// second, weighs on both alike: the ratios printed come from these (one
// thread in thread CPU time; across threads in wall time, the consumer's
// waiting being part of the work). Returns bare time / channel time.
template <typename Bare, typename Chan>
double alternate(benchmark::State &state, double (*clock)(), Bare bare, Chan channel)
{
	double tb = 0, tc = 0;
	bool bareFirst = true;
	for (auto _ : state)
	{
		for (int side = 0; side < 2; side++)
		{
			double t0 = clock();
			if ((side == 0) == bareFirst)
			{
				bare();
				tb += clock() - t0;
			}
			else
			{
				channel();
				tc += clock() - t0;
			}
		}
		bareFirst = !bareFirst;
	}
	state.counters["ratio"] = tb / tc;
	return tb / tc;
}

void BM_PushPop_Alternating(benchmark::State &state)
{
	BareQueue q;
	Channel *c = new Channel();
	// Ten batches a turn: reading the thread's clock is a system call, which
	// must stay small next to what it measures.
	auto bare = [&] { for (int i = 0; i < 10; i++) pushPopBare(q); };
	auto channel = [&] { for (int i = 0; i < 10; i++) pushPopChannel(c); };
	pushPopRatios.push_back(alternate(state, threadSeconds, bare, channel));
	c->release();
}
BENCHMARK(BM_PushPop_Alternating);

void BM_ProducerConsumer_Alternating(benchmark::State &state)
{
	BareQueue q;
	Channel *c = new Channel();
	producerConsumerRatios.push_back(
		alternate(state, wallSeconds, [&] { producerConsumerBare(q); }, [&] { producerConsumerChannel(c); }));
	c->release();
}
BENCHMARK(BM_ProducerConsumer_Alternating)->UseRealTime();

} // anonymous namespace

int main(int argc, char **argv)
{
	voze::bench::MedianReporter r;
	voze::bench::runWithReporter(argc, argv, r, 7);
	// The separate runs above give each side's own throughput; the ratios
	// come from the alternating runs.
	if (!pushPopRatios.empty())
		voze::bench::printRatio("Channel push/pop on one thread vs bare queue", median(pushPopRatios), "at least 0.9x");
	if (!producerConsumerRatios.empty())
		voze::bench::printRatio("Channel producer/consumer across threads vs bare queue", median(producerConsumerRatios),
		                        "at least 0.9x");
	return 0;
}
