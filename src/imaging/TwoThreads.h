// Runs one whole-buffer operation on both cores: the caller's thread and a
// helper from Work's edit lane take chunks of the buffer in turn until none is
// left, so a core that is busy with something else simply does fewer. Returns
// when all is done.
#pragma once

#include "work/Work.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace imaging
{

// Calls work(begin, end) over [0, count) in chunks that start at a multiple of
// `grain`; counts below `minParallel` run on the calling thread alone.
template <class Work_>
void runOnTwoCores(std::size_t count, std::size_t grain, std::size_t minParallel, const Work_& work)
{
    static const bool twoCores = std::thread::hardware_concurrency() >= 2;
    if (count < minParallel || !twoCores) {
        work(std::size_t(0), count);
        return;
    }
    // About 32 chunks: small enough to even out, large enough to stay cheap.
    const std::size_t chunk = std::max(grain, (count / 32 + grain - 1) / grain * grain);
    std::atomic<std::size_t> next{0};
    auto takeChunks = [&] {
        for (;;) {
            const std::size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
            if (begin >= count)
                return;
            work(begin, std::min(count, begin + chunk));
        }
    };
    // The helper is taken only when the edit lane has a thread free at once
    // (never queued behind other work, so a kernel called on that lane cannot
    // wait for itself); otherwise, or after shutdown, the caller takes every chunk.
    // (The flag is shared: the helper still touches it after the caller has seen it set.)
    auto helperDone = std::make_shared<std::atomic<bool>>(false);
    // The pool hands the helper over under Qt's own lock, which a thread
    // checker cannot see: it is told that everything above happened before the
    // helper runs. (The token is a static's address, so the helper reads
    // nothing of its captures before it has taken them over.)
    static const char handOverToken = 0;
    std::function<void()> helper = [&takeChunks, helperDone] {
        work_detail::takeOver(&handOverToken);
        takeChunks();
        helperDone->store(true, std::memory_order_release);
        helperDone->notify_one();
    };
    work_detail::handOver(&handOverToken);
    const bool helped = !Work::isShutDown() && Work::pool(Lane::Edit).tryStart(std::move(helper));
    takeChunks();
    if (helped)
        helperDone->wait(false, std::memory_order_acquire);
}

} // namespace imaging
