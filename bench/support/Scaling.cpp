/*
 * Turns pairs of runs into one line of figures. add works out each round's rates, ratio and CPU
 * cost and appends them to parallel vectors, which fields then sums up; without a round it returns
 * an empty string.
 */
#include "bench/support/Scaling.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

// Takes a copy, since nth_element reorders it. With an even count it gives the upper of the middle
// two: 3 for 1, 2, 3, 4.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace

void Scaling::add(const Run& alone, const Run& together) {
    const double perSecond1 = ops_ / alone.seconds;
    // With 4 processes of 100 operations in 2 s this is 200 per second; against 80 alone the ratio
    // is 2.5.
    const double perSecondN = n_ * ops_ / together.seconds;
    one_.push_back(perSecond1);
    all_.push_back(perSecondN);
    ratio_.push_back(perSecondN / perSecond1);
    oneCpuUs_.push_back(alone.cpuSeconds * 1e6 / ops_);
    allCpuUs_.push_back(together.cpuSeconds * 1e6 / (n_ * ops_));
    oneHost_.push_back(alone.hostCores);
    allHost_.push_back(together.hostCores);
    oneStolen_.push_back(alone.stolenCores);
    allStolen_.push_back(together.stolenCores);
}

std::string Scaling::fields() const {
    if (ratio_.empty()) return "";
    char text[400];
    snprintf(text, sizeof text,
             "one_per_s=%.0f all_per_s=%.0f ratio=%.2f min=%.2f max=%.2f one_cpu_us=%.1f "
             "all_cpu_us=%.1f one_host_cores=%.1f all_host_cores=%.1f one_stolen_cores=%.1f "
             "all_stolen_cores=%.1f",
             median(one_), median(all_), median(ratio_),
             *std::min_element(ratio_.begin(), ratio_.end()),
             *std::max_element(ratio_.begin(), ratio_.end()), median(oneCpuUs_), median(allCpuUs_),
             median(oneHost_), median(allHost_), median(oneStolen_), median(allStolen_));
    return text;
}

}  // namespace bench
