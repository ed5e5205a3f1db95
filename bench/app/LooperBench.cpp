// Message passing between threads: posting to a looper, and a synchronous round trip.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include <Looper.h>
#include <Messenger.h>

namespace {

// Compares one-way posting with a send that blocks for its answer, using one looper class for
// both. A message whose sender waits is answered on the looper's thread and left out of the count;
// other messages raise a mutex-guarded count that the benchmark thread waits on before it quits
// the looper.
class CountingLooper : public BLooper {
public:
    CountingLooper() : BLooper("bench looper") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->IsSourceWaiting()) {
            message->SendReply('rply');
            return;
        }
        std::lock_guard<std::mutex> guard(fMutex);
        fCount++;
        fChanged.notify_all();
    }
    void WaitFor(int64_t count)
    {
        std::unique_lock<std::mutex> guard(fMutex);
        // Tested before sleeping, so a count already reached returns at once.
        fChanged.wait(guard, [&] { return fCount >= count; });
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    int64_t fCount = 0;
};

void PostAndDispatch(benchmark::State& state)
{
    CountingLooper* looper = new CountingLooper;
    looper->Run();
    BMessage message('test');
    message.AddInt32("fg_color", 255);
    int64_t posted = 0;
    for (auto _ : state) {
        looper->PostMessage(&message);
        posted++;
    }
    looper->WaitFor(posted);
    state.SetItemsProcessed(posted);
    // Quit needs the looper locked and also deletes it, so there is no delete here.
    looper->Lock();
    looper->Quit();
}
BENCHMARK(PostAndDispatch)->UseRealTime();

void SynchronousRoundTrip(benchmark::State& state)
{
    CountingLooper* looper = new CountingLooper;
    looper->Run();
    BMessenger messenger(looper);
    BMessage message('ask '), reply;
    for (auto _ : state)
        messenger.SendMessage(&message, &reply);
    looper->Lock();
    looper->Quit();
}
BENCHMARK(SynchronousRoundTrip)->UseRealTime();

} // namespace
