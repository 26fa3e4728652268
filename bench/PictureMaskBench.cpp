// Picture masks: checking and converting texts of 100 to 4,000 characters against programs of
// about 64, 512 and 4,080 instructions in which every instruction stays live at every step
// (the worst case: time grows with text length times program size), and the usual case, a
// phone number against "[(*3{#}) ]*3{#}-*4{#}". The counter steps/s counts text characters
// times instructions per second.
#include <benchmark/benchmark.h>

#include <string>

#include <quorvel/odbc/PictureMask.h>

using namespace quorvel;

namespace {
// "*N{*[@]}": N repetitions of four instructions.
std::string WideMask(int copies) {
  return copies > 255 ? "*255*" + std::to_string(copies / 255) + "{*[@]}"
                      : "*" + std::to_string(copies) + "{*[@]}";
}

void Wide(benchmark::State& state, bool convert) {
  const int copies = static_cast<int>(state.range(0));
  const TPictureMask mask(WideMask(copies));
  const std::string text(static_cast<size_t>(state.range(1)), 'w');
  std::string converted;
  for (auto _ : state) benchmark::DoNotOptimize(mask.Matches(text, convert ? &converted : nullptr));
  state.counters["steps/s"] = benchmark::Counter(4.0 * copies * static_cast<double>(text.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WideCheck(benchmark::State& state) { Wide(state, false); }
void BM_WideConvert(benchmark::State& state) { Wide(state, true); }

void BM_PhoneConvert(benchmark::State& state) {
  const TPictureMask mask("[(*3{#}) ]*3{#}-*4{#}");
  std::string converted;
  for (auto _ : state) benchmark::DoNotOptimize(mask.Matches("(555) 123-4567", &converted));
}
}  // namespace

BENCHMARK(BM_WideCheck)->ArgsProduct({{16, 128, 1020}, {100, 1000, 4000}});
BENCHMARK(BM_WideConvert)->ArgsProduct({{16, 128, 1020}, {100, 1000, 4000}});
BENCHMARK(BM_PhoneConvert);
BENCHMARK_MAIN();
