// Channel throughput next to the bare queue a careful C++ programmer would
// write (a mutex, a condition variable and a deque that, like the channel,
// notifies only when somebody waits): push/pop pairs on one thread, and a
// producer thread feeding a consumer that waits (demand). Both sides carry
// numbers: the bare queue as doubles, the channel as the values it carries
// between Lua states. Goals: at least 0.9x the bare queue's throughput for
// both.

#include "modules/thread/Channel.h"
#include "../common/ratio_main.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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

void BM_PushPop_Bare(benchmark::State &state)
{
	BareQueue q;
	for (auto _ : state)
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
	state.SetItemsProcessed(state.iterations() * BATCH * 2);
}
BENCHMARK(BM_PushPop_Bare);

void BM_PushPop_Channel(benchmark::State &state)
{
	Channel *c = new Channel();
	for (auto _ : state)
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
	state.SetItemsProcessed(state.iterations() * BATCH * 2);
	c->release();
}
BENCHMARK(BM_PushPop_Channel);

void BM_ProducerConsumer_Bare(benchmark::State &state)
{
	BareQueue q;
	for (auto _ : state)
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
	state.SetItemsProcessed(state.iterations() * BATCH * 2);
}
BENCHMARK(BM_ProducerConsumer_Bare)->UseRealTime();

void BM_ProducerConsumer_Channel(benchmark::State &state)
{
	Channel *c = new Channel();
	for (auto _ : state)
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
	state.SetItemsProcessed(state.iterations() * BATCH * 2);
	c->release();
}
BENCHMARK(BM_ProducerConsumer_Channel)->UseRealTime();

} // anonymous namespace

int main(int argc, char **argv)
{
	voze::bench::MedianReporter r;
	voze::bench::runWithReporter(argc, argv, r, 7);
	r.throughput("Channel push/pop on one thread vs bare queue", "BM_PushPop_Channel", "BM_PushPop_Bare",
	             "at least 0.9x");
	// Real time: the consumer's waiting is part of the work.
	r.throughput("Channel producer/consumer across threads vs bare queue", "BM_ProducerConsumer_Channel/real_time",
	             "BM_ProducerConsumer_Bare/real_time", "at least 0.9x", true);
	return 0;
}
