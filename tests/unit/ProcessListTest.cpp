/*
 * Checks the process lookup and the termination by name against real child processes. Copies of a
 * small sleeper program run under file names built from this run's process id, so the tests choose
 * exactly which names exist. The child processes are also the test's to reap, and their wait
 * status is what proves that one was killed by a signal. The program has its own main because one
 * test starts a copy of this binary as the caller that does the killing.
 */
#include "platform/core/ProcessList.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Names unique to this run, so that nothing else on the machine is matched.
std::string UniqueName(std::string_view stem)
{
    return std::string(stem) + std::to_string(getpid());
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp writes the final name over the six X characters, so it needs a writable buffer
        // and not a literal.
        std::string pattern = (fs::temp_directory_path() / "fx-process-list-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

pid_t Spawn(const fs::path& program, std::vector<std::string> args = {})
{
    // The pointers borrow from programText and from args, which is taken by value to give writable
    // text; both must outlive the posix_spawn call. The list has to end with a null pointer.
    std::vector<char*> argv;
    std::string programText = program.string();
    argv.push_back(programText.data());
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, so 0 means success; a failure
    // is passed on as -1.
    return posix_spawn(&pid, programText.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

int WaitForEnd(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A copy of the sleeper program running under a chosen file name until it is killed.
class Namesake {
public:
    explicit Namesake(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        // copy_file throws when the target already exists, so two namesakes in one test need
        // different folders or names.
        fs::copy_file(FX_SLEEPER_PATH, file);
        m_pid = Spawn(file);
    }
    ~Namesake()
    {
        // The check matters: kill with a pid of -1 would signal every process this user may
        // signal.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            WaitForEnd(m_pid);
        }
    }
    pid_t Pid() const { return m_pid; }
    // With WNOHANG, waitpid returns 0 while the child has not ended.
    bool IsRunning() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // A kill lands at once; one still running after five seconds was not ended.
    bool WasKilled()
    {
        int status = 0;
        for (int i = 0; i < 500 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            usleep(10'000);
        // If the loop ran out, status is still 0, which does not count as signalled. m_pid is then
        // kept, so the destructor still ends the child.
        if (!WIFSIGNALED(status))
            return false;
        // The child has been reaped and its pid may be given to another process, so the destructor
        // must not signal it.
        m_pid = -1;
        return WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t m_pid = -1;
};

TEST(ProcessList, endsEveryNamesakeIgnoringCase_sparesOtherNames)
{
    // Declared first so that it is destroyed last, after the namesakes running from it have been
    // killed.
    TempFolder folder;
    const std::string name = UniqueName("FxTarget");
    Namesake same(folder.Path() / name);
    Namesake otherCapitals(folder.Path() / "elsewhere" / Upper(name));
    Namesake replacedWhileRunning(folder.Path() / "replaced" / name);
    // Removing the file leaves its process running without a file on disk under that path; it must
    // still be found by name.
    fs::remove(folder.Path() / "replaced" / name);
    Namesake otherName(folder.Path() / UniqueName("FxOther"));

    EXPECT_TRUE(IsProcessRunning(name, 0));
    EXPECT_TRUE(TerminateProcessesByName(Upper(name), 0));

    EXPECT_TRUE(same.WasKilled());
    EXPECT_TRUE(otherCapitals.WasKilled());
    EXPECT_TRUE(replacedWhileRunning.WasKilled());
    EXPECT_TRUE(otherName.IsRunning());
    EXPECT_FALSE(IsProcessRunning(name, 0));
}

TEST(ProcessList, noNamesake_findsAndEndsNothing)
{
    TempFolder folder;
    Namesake otherName(folder.Path() / UniqueName("FxOther"));
    const std::string name = UniqueName("FxNobody");

    EXPECT_FALSE(IsProcessRunning(name, 0));
    EXPECT_FALSE(IsProcessRunning(name, 30));
    EXPECT_FALSE(TerminateProcessesByName(name, 0));
    EXPECT_TRUE(otherName.IsRunning());
}

TEST(ProcessList, endedButUnreapedProcess_isNotRunning)
{
    TempFolder folder;
    const std::string name = UniqueName("FxZombie");
    Namesake namesake(folder.Path() / name);
    kill(namesake.Pid(), SIGKILL);
    siginfo_t info{};
    // WNOWAIT waits for the end but leaves the child unreaped, so it stays in the process table as
    // a zombie while the checks run. The namesake's destructor reaps it.
    waitid(P_PID, static_cast<id_t>(namesake.Pid()), &info, WEXITED | WNOWAIT);

    EXPECT_FALSE(IsProcessRunning(name, 0));
    EXPECT_FALSE(TerminateProcessesByName(name, 0));
}

// Processes end all the time while the list is read: one that goes between the opening and the
// reading of its files is passed over, never the end of the caller.
TEST(ProcessList, processesEndingWhileListed_arePassedOver)
{
    const std::string name = UniqueName("FxNobody");
    std::atomic<bool> stop = false;
    std::thread churn([&stop] {
        while (!stop) {
            pid_t child = 0;
            char* const argv[] = {const_cast<char*>("true"), nullptr};
            if (posix_spawnp(&child, "true", nullptr, nullptr, argv, environ) == 0)
                waitpid(child, nullptr, 0);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int lists = 0;
    // An exception must not leave the test before the join below: destroying a thread that is
    // still joinable ends the whole program.
    try {
        while (std::chrono::steady_clock::now() < deadline) {
            EXPECT_FALSE(IsProcessRunning(name, 0));
            ++lists;
        }
    } catch (const std::exception& error) {
        ADD_FAILURE() << "reading the process list threw: " << error.what();
    }
    stop = true;
    churn.join();
    EXPECT_GT(lists, 0);
}

// This test program, copied under the name it looks for, ends its namesake but not itself.
TEST(ProcessList, callerIsNeverMatched)
{
    TempFolder folder;
    const std::string name = UniqueName("FxCaller");
    const fs::path caller = folder.Path() / name;
    // Opening /proc/self/exe leads to the running test binary, so this copies the program itself.
    fs::copy_file("/proc/self/exe", caller);
    Namesake namesake(folder.Path() / "elsewhere" / Upper(name));

    const int status = WaitForEnd(Spawn(caller, {"--terminate", name}));

    // Had the caller matched its own name, SIGKILL would have ended it and it would have no exit
    // code.
    ASSERT_TRUE(WIFEXITED(status)) << "the caller was killed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the caller found nothing to end";
    EXPECT_TRUE(namesake.WasKilled());
}

} // namespace

int main(int argc, char** argv)
{
    // The caller's part in callerIsNeverMatched: exit code 0 when something was ended.
    if (argc == 3 && std::string_view(argv[1]) == "--terminate")
        return TerminateProcessesByName(argv[2], 0) ? 0 : 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
