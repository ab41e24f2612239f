#pragma once

// The mean of a benchmark's samples; 0 for none.

#include <vector>

namespace benchsupport {

inline double mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double value : values) {
        sum += value;
    }
    return values.empty() ? 0 : sum / values.size();
}

} // namespace benchsupport
