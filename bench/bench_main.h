#pragma once
// The main of the Google Benchmark runners, and their cost counters. The
// library's CSV reporter takes its header from the first benchmark alone and
// stops at a counter it did not name: the runs reach the chosen reporter
// together at the end.

#include "process_cost.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace benchsupport {

// The share of one core and the wake-ups a second, as counters of `state`.
inline void report_cost(benchmark::State& state, const CostMeter& cost)
{
    state.counters["core_percent"] = cost.core_percent();
    state.counters["wakeups_per_s"] = cost.wakeups_per_second();
}

class AllRunsAtOnce final : public benchmark::BenchmarkReporter {
public:
    explicit AllRunsAtOnce(benchmark::BenchmarkReporter& display) : display_(display) {}
    bool ReportContext(const Context& context) override { return display_.ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override { runs_.insert(runs_.end(), runs.begin(), runs.end()); }
    void Finalize() override
    {
        if (!runs_.empty())
            display_.ReportRuns(runs_);
        display_.Finalize();
    }

private:
    benchmark::BenchmarkReporter& display_;
    std::vector<Run> runs_;
};

inline int run_benchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The library keeps the reporter that --benchmark_format chose.
    AllRunsAtOnce display(*benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&display);
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport

