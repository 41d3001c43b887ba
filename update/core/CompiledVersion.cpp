// Alone in its file, so that a build of the program at another version (the update tests
// make one) needs only this file compiled again.
#include "update/core/OwnVersion.h"

#ifndef FOLIONEX_FILE_VERSION
#define FOLIONEX_FILE_VERSION FOLIONEX_VERSION
#endif

std::string_view CompiledFileVersion()
{
    return FOLIONEX_FILE_VERSION;
}
