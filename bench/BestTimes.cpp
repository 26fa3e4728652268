/*
 * Passes every run on to the console reporter, then keeps per benchmark name the lowest real and
 * CPU time per iteration, each minimum taken on its own, so the two may come from different
 * repetitions.
 */
#include "bench/BestTimes.h"

#include <algorithm>

namespace quorvel::bench {

void BestTimes::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // Failed runs, aggregate rows and runs of zero iterations are left out of the best times.
    if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
    Times t{run.real_accumulated_time / double(run.iterations),
            run.cpu_accumulated_time / double(run.iterations)};
    auto [it, fresh] = best_.emplace(run.run_name.function_name, t);
    if (!fresh) {
      it->second.real = std::min(it->second.real, t.real);
      it->second.cpu = std::min(it->second.cpu, t.cpu);
    }
  }
}

BestTimes::Times BestTimes::Best(const std::string& name) const {
  auto it = best_.find(name);
  return it == best_.end() ? Times{} : it->second;
}

}  // namespace quorvel::bench
