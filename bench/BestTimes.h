// A console reporter that keeps the best (lowest) time per second of each benchmark's passes,
// for the ratio tables the benchmarks print after their runs.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quorvel::bench {

class BestTimes : public benchmark::ConsoleReporter {
 public:
  struct Times {
    double real = 0, cpu = 0;  // seconds per pass; 0 when the benchmark did not run
  };
  void ReportRuns(const std::vector<Run>& runs) override;
  // The best times of the benchmark registered under name.
  Times Best(const std::string& name) const;

 private:
  std::map<std::string, Times> best_;
};

}  // namespace quorvel::bench
