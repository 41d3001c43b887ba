/*
 * Computes the ratio of a benchmark's figure to its baseline, prints it with a verdict if there is
 * a target, then optionally appends the raw figures to a file.
 */
#include "BenchReport.h"

#include <cstdio>
#include <cstdlib>

namespace BenchReport {

namespace {

// The rows file is tab-separated, one row a line: neither may appear inside a field.
std::string Field(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n')
            c = ' ';
    return text;
}

} // namespace

void Report(const Row& row)
{
    // A baseline of zero or less gives ratio 0 instead of a division by zero; 150 against 100
    // gives 1.50x.
    const double ratio = row.baseline > 0 ? row.ours / row.baseline : 0;
    std::printf("  %-44s %10.1f %-2s  against %10.1f %-2s %-32s  ratio %5.2fx", row.what.c_str(), row.ours,
                row.unit.c_str(), row.baseline, row.unit.c_str(), ("(" + row.baselineName + ")").c_str(), ratio);
    if (row.target > 0)
        std::printf("  target <= %.2fx: %s", row.target, ratio <= row.target ? "met" : "NOT MET");
    std::printf("\n");
    std::fflush(stdout);

    const char* rowsFile = std::getenv("FOLIONEX_BENCH_ROWS");
    if (!rowsFile || !*rowsFile)
        return;
    // Append mode keeps the rows of earlier calls; a file that cannot be opened is silently passed
    // over.
    if (std::FILE* rows = std::fopen(rowsFile, "a")) {
        std::fprintf(rows, "%s\t%.6g\t%s\t%.6g\t%s\t%.6g\n", Field(row.what).c_str(), row.ours,
                     Field(row.baselineName).c_str(), row.baseline, Field(row.unit).c_str(), row.target);
        std::fclose(rows);
    }
}

} // namespace BenchReport
