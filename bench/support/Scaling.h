// One case of many processes on one host over the rounds: one process (a till, a pair) alone
// against n at once, each round's pair of runs taken close together so that the host's load
// changes little between them.
#ifndef VESKA_BENCH_SCALING_H
#define VESKA_BENCH_SCALING_H

#include <string>
#include <vector>

#include "bench/support/Together.h"

namespace bench {

class Scaling {
  public:
    // n processes at once, ops operations each.
    Scaling(int n, int ops) : n_(n), ops_(ops) {}
    void add(const Run& alone, const Run& together);
    // key=value fields, medians over the rounds (and the range of the ratio): operations per
    // second alone and all together, their ratio, the processes' CPU time per operation, the
    // host's cores in use and those its hypervisor took away, alone and together.
    std::string fields() const;

  private:
    int n_;
    int ops_;
    std::vector<double> one_, all_, ratio_, oneCpuUs_, allCpuUs_, oneHost_, allHost_, oneStolen_,
        allStolen_;
};

}  // namespace bench

#endif
