#pragma once
// Runs this program's Google Benchmark benchmarks in repetitions that take turns in a random
// order, so that ours and its baseline alternate and a noisy moment of the machine falls on
// both, and gives each benchmark's median time per operation.

#include <map>
#include <string>

namespace BenchReport {

// Benchmark name (as registered, with its arguments) to its median real time per operation,
// in the unit the benchmark reports in. Arguments on the command line go to Google Benchmark
// after the defaults here, so they may override them.
std::map<std::string, double> RunMedians(int argc, char** argv);

} // namespace BenchReport
