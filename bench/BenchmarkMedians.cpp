/*
 * Puts default flags ahead of the caller's, runs the registered benchmarks through a console
 * reporter that also collects times, and returns those times by name.
 */
#include "BenchmarkMedians.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace BenchReport {

namespace {

// Shows what Google Benchmark shows and keeps each benchmark's median time.
class CMedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // The run name lacks the "_median" suffix printed on the console, so single runs and
            // their median share one key.
            const std::string name = run.run_name.str();
            // A median overwrites the entry, a single run only fills a missing one: runs of 5, 9
            // and 6 ms leave 5 until the median, 6, replaces it.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && !medians.contains(name))
                medians[name] = run.GetAdjustedRealTime(); // a single repetition is its own median
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

std::map<std::string, double> RunMedians(int argc, char** argv)
{
    std::vector<char*> arguments{argv[0]};
    static char repetitions[] = "--benchmark_repetitions=7";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char minTime[] = "--benchmark_min_time=0.1";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    arguments.insert(arguments.end(), {repetitions, interleave, minTime, aggregatesOnly});
    // Flags are parsed in order, so a caller's --benchmark_repetitions=3 replaces the 7.
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    CMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.medians;
}

} // namespace BenchReport
