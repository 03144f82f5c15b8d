// What the benchmarks print their figures with.
#pragma once

#include <algorithm>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace bench {

// The median; of an even count, the mean of the middle two; of none, 0.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

#ifdef _WIN32
// Milliseconds on the performance counter.
inline double nowMs() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}
#endif

}  // namespace bench
