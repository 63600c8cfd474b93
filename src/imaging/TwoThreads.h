// Runs one whole-buffer operation on both cores: the caller's thread and a
// helper thread take chunks of the buffer in turn until none is left, so a core
// that is busy with something else simply does fewer. Returns when all is done.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>

namespace imaging
{

// Calls work(begin, end) over [0, count) in chunks that start at a multiple of
// `grain`; counts below `minParallel` run on the calling thread alone.
template <class Work>
void runOnTwoCores(std::size_t count, std::size_t grain, std::size_t minParallel, const Work& work)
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
    std::thread helper;
    try {
        helper = std::thread(takeChunks);
    } catch (const std::system_error&) {
        // No thread to be had: the caller takes every chunk.
    }
    takeChunks();
    if (helper.joinable())
        helper.join();
}

} // namespace imaging
