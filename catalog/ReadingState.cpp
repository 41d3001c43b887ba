/*
 * Derives a book's status from its two stored values. The wording and the shown percentage both go
 * through StatusOf, so they cannot disagree.
 */
#include "catalog/ReadingState.h"

BookStatus StatusOf(const ReadingProgress& progress)
{
    if (progress.isReading != 0)
        return BookStatus::Reading;
    // With isReading 0, 99 % is still Unread, and DisplayPercent then gives 0.
    return progress.percent == 100 ? BookStatus::Finished : BookStatus::Unread;
}

std::string StatusText(const ReadingProgress& progress)
{
    switch (StatusOf(progress)) {
    case BookStatus::Reading:
        return "Yes";
    case BookStatus::Finished:
        return "Finished";
    case BookStatus::Unread:
        break;
    }
    return "No";
}

std::int32_t DisplayPercent(const ReadingProgress& progress)
{
    switch (StatusOf(progress)) {
    case BookStatus::Reading:
        return progress.percent;
    case BookStatus::Finished:
        return 100;
    case BookStatus::Unread:
        break;
    }
    return 0;
}
