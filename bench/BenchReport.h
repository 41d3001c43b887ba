#pragma once
// The one way every benchmark reports a figure: beside its baseline measured in the same run,
// as a ratio, with the ratio it should stay within. Plain C++, so that the core's benchmarks
// use it as well as those with a user interface.

#include <string>

namespace BenchReport {

struct Row {
    std::string what; // what was measured, e.g. "typed DWORD read"
    double ours = 0; // our figure
    std::string baselineName; // what the baseline is, e.g. "raw prepared select"
    double baseline = 0; // the baseline's figure, in the same unit
    std::string unit; // "ns", "ms", "MB"
    double target = 0; // the ratio ours / baseline must stay within; 0: no target
};

// Prints the row on standard output. When FOLIONEX_BENCH_ROWS names a file, also appends the
// row to it as one tab-separated line (what, ours, baseline name, baseline, unit, target),
// from which scripts/bench builds the table of every benchmark.
void Report(const Row& row);

} // namespace BenchReport
