// folionex-pdf-probe FILE: whether the reader may load the PDF book FILE, told by the exit
// status alone: 0 when it loads as a book (LoadPdfBook), 1 when it does not, 2 when it is not
// asked properly. CPdfProbe runs it and ends it when it takes too long.

#include "platform/core/ProcessLimits.h"
#include "reader/PdfLoad.h"
#include "reader/PdfProbe.h"

#include <QFile>
#include <QPdfDocument>

#include <cstdint>

namespace {

// A book's load needs a few tens of megabytes: a file that asks for far more is refused
// rather than taking the machine's memory.
constexpr std::uint64_t kAddressSpaceBytes = std::uint64_t(1) << 30;
// The reader ends the helper at its time limit; this ends a helper whose reader has gone
// without doing so (killed, say).
constexpr unsigned kCpuSeconds = 2 * CPdfProbe::kTimeLimitMs / 1000;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // Without the limits the reader's time limit still holds.
    LimitThisProcess(kAddressSpaceBytes, kCpuSeconds);
    QPdfDocument document;
    return LoadPdfBook(document, QFile::decodeName(argv[1])) ? 0 : 1;
}
