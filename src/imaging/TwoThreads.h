// Runs one whole-buffer operation on both cores: the caller's thread takes the
// first half, a helper thread the second; returns when both are done.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>

namespace imaging {

// Calls work(begin, end) over [0, count) in at most two parts. Parts start at a
// multiple of `grain`; counts below `minParallel` run on the calling thread alone.
template <class Work>
void runOnTwoCores(std::size_t count, std::size_t grain, std::size_t minParallel, const Work& work)
{
    static const bool twoCores = std::thread::hardware_concurrency() >= 2;
    if (count < minParallel || !twoCores) {
        work(std::size_t(0), count);
        return;
    }
    const std::size_t half = (count / 2) / grain * grain;
    std::thread helper;
    try {
        helper = std::thread([&work, half, count] { work(half, count); });
    } catch (const std::system_error&) {
        work(std::size_t(0), count); // no thread to be had: do it all here
        return;
    }
    work(std::size_t(0), half);
    helper.join();
}

} // namespace imaging
