/*
 * Checks that a program's arguments, joined into one line, are taken as the kill or start verb
 * only when the verb is the whole line.
 */
#include "app/core/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct VerbCase {
    std::vector<const char*> args;
    bool kill;
    bool start;
};

class CommandLineVerbs : public testing::TestWithParam<VerbCase> { };

TEST_P(CommandLineVerbs, matchOnlyAsTheWholeLine)
{
    std::vector<const char*> argv{"/opt/folionex/Folionex"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const std::string line = JoinCommandLine(static_cast<int>(argv.size()), argv.data());

    EXPECT_EQ(IsKillVerb(line), GetParam().kill) << line;
    EXPECT_EQ(IsStartVerb(line), GetParam().start) << line;
}

// Kill matches in any case, Start only as written. "Kill " fails because blanks are not trimmed,
// and "Ki" with "ll" because arguments are not run together.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLineVerbs, testing::Values(VerbCase{{}, false, false}, VerbCase{{"Kill"}, true, false}, VerbCase{{"kill"}, true, false}, VerbCase{{"KILL"}, true, false}, VerbCase{{"Kill", "now"}, false, false}, VerbCase{{"Kill "}, false, false}, VerbCase{{"Ki", "ll"}, false, false}, VerbCase{{"Start"}, false, true}, VerbCase{{"start"}, false, false}, VerbCase{{"START"}, false, false}, VerbCase{{"Start", "Kill"}, false, false}));

} // namespace
