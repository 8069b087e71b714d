#pragma once

// Figures the benchmarks report: a thread's CPU time and percentiles.

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <vector>

// CPU seconds the calling thread has used.
inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The value below which the given fraction (0 to 1) of the values lie, by
// nearest rank: 0.5 the median, 1 the maximum; 0 for no values.
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}
