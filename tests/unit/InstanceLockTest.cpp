/*
 * Runs the instance lock and the path of its file against real folders, processes and environment
 * variables. The fixture points XDG_RUNTIME_DIR and TMPDIR at fresh folders, so InstanceFilePath
 * must be called after SetUp and picks its folder from them. The first tests check which folder is
 * chosen or refused. The later ones contend for one lock file from a second object, a forked child
 * and a spawned program.
 */
#include "platform/core/InstanceLock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

using Result = CInstanceLock::Result;

// Each test gets its own runtime and temp folders, and the environment back afterwards.
class InstanceLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Runs before TMPDIR is changed below, so the root lands in the real temp folder. mkdtemp
        // overwrites the X's in place and needs a writable buffer.
        std::string pattern = (fs::temp_directory_path() / "fx-instance-lock-XXXXXX").string();
        m_root = mkdtemp(pattern.data());
        m_savedRuntime = Saved("XDG_RUNTIME_DIR");
        m_savedTemp = Saved("TMPDIR");
        fs::create_directory(Runtime());
        // create_directory leaves the mode to the umask, so 0700 is set explicitly.
        fs::permissions(Runtime(), fs::perms::owner_all);
        fs::create_directory(Temp());
        setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
        setenv("TMPDIR", Temp().c_str(), 1);
    }
    void TearDown() override
    {
        Restore("XDG_RUNTIME_DIR", m_savedRuntime);
        Restore("TMPDIR", m_savedTemp);
        fs::remove_all(m_root);
    }

    const fs::path& Root() const { return m_root; }
    fs::path Runtime() const { return m_root / "run"; }
    fs::path Temp() const { return m_root / "tmp"; }
    // The name carries the effective user id: for uid 1000 it is tmp/folionex-1000. SetUp does not
    // create this folder.
    fs::path TempFallback() const { return Temp() / ("folionex-" + std::to_string(geteuid())); }

private:
    static std::optional<std::string> Saved(const char* name)
    {
        // The text is copied because a later setenv may invalidate the pointer that getenv
        // returned.
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        // A variable that was missing is removed again, not left behind as an empty one.
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    fs::path m_root;
    std::optional<std::string> m_savedRuntime;
    std::optional<std::string> m_savedTemp;
};

bool IsPrivateFolder(const fs::path& path)
{
    // lstat does not follow links, so a symbolic link to a private folder fails the S_ISDIR test.
    struct stat info { };
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0777) == 0700
           && info.st_uid == geteuid();
}

TEST_F(InstanceLockTest, filesLiveInPrivateFolderInRuntimeFolder)
{
    EXPECT_EQ(InstanceFilePath("a.lock"), (Runtime() / "folionex" / "a.lock").string());
    EXPECT_TRUE(IsPrivateFolder(Runtime() / "folionex"));
}

TEST_F(InstanceLockTest, unusableRuntimeFolder_fallsBackToOwnFolderInTemp)
{
    // Four ways to spoil the runtime folder: no variable, an empty one, a relative path, and a
    // link where the private folder belongs. The link outlives its pass through the loop, since
    // only the variable is reset, so it has to stay last.
    const std::function<void()> spoilRuntime[]{
        [] { unsetenv("XDG_RUNTIME_DIR"); },
        [] { setenv("XDG_RUNTIME_DIR", "", 1); },
        [] { setenv("XDG_RUNTIME_DIR", "relative/run", 1); },
        [this] { fs::create_directory_symlink(Temp(), Runtime() / "folionex"); },
    };
    for (const auto& spoil : spoilRuntime) {
        spoil();
        EXPECT_EQ(InstanceFilePath("a.lock"), (TempFallback() / "a.lock").string());
        // The first pass has to create this folder; the later ones find it there and must accept
        // it again.
        EXPECT_TRUE(IsPrivateFolder(TempFallback()));
        setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
    }
}

TEST_F(InstanceLockTest, foreignFolderInTemp_isRefused)
{
    unsetenv("XDG_RUNTIME_DIR");
    fs::create_directory(Root() / "planted");
    // The link leads to a real folder of the same user, so only a check of the link itself can
    // tell the difference.
    fs::create_directory_symlink(Root() / "planted", TempFallback());
    EXPECT_EQ(InstanceFilePath("a.lock"), "");
    EXPECT_EQ(CInstanceLock(InstanceFilePath("a.lock")).TryAcquire(), Result::Unavailable);

    // Only root can hand a folder to another user.
    if (geteuid() == 0) {
        // fs::remove deletes the link and not its target, which frees the name for a real folder
        // that is then given away.
        fs::remove(TempFallback());
        fs::create_directory(TempFallback());
        ASSERT_EQ(chown(TempFallback().c_str(), 65534, 65534), 0);
        EXPECT_EQ(InstanceFilePath("a.lock"), "");
    }
}

TEST_F(InstanceLockTest, secondLock_isHeldElsewhere_untilFirstEnds)
{
    const std::string path = InstanceFilePath("a.lock");
    // The optional lets the test end the first lock at a chosen moment with reset().
    std::optional<CInstanceLock> first(std::in_place, path);
    CInstanceLock second(path);

    EXPECT_EQ(first->TryAcquire(), Result::Acquired);
    // Both objects live in one process, so the lock must belong to the open file, as with flock.
    // fcntl record locks belong to the process and would let the second one in.
    EXPECT_EQ(second.TryAcquire(), Result::HeldElsewhere);
    EXPECT_FALSE(second.IsHeld());

    first.reset();
    EXPECT_EQ(second.TryAcquire(), Result::Acquired);
    EXPECT_TRUE(second.IsHeld());
}

TEST_F(InstanceLockTest, killedHolder_leavesLockFree)
{
    const std::string path = InstanceFilePath("a.lock");
    // The child sends one byte once it has tried the lock. The parent's read blocks until then, so
    // it cannot try first.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // Built after the fork, so the parent shares no descriptor of this lock.
        CInstanceLock lock(path);
        const char acquired = lock.TryAcquire() == Result::Acquired ? '1' : '0';
        [[maybe_unused]] const auto written = write(ready[1], &acquired, 1);
        pause();
        // _exit keeps the child from running on into the test framework's own exit code.
        _exit(0);
    }
    char acquired = 0;
    ASSERT_EQ(read(ready[0], &acquired, 1), 1);
    ASSERT_EQ(acquired, '1');
    CInstanceLock lock(path);
    EXPECT_EQ(lock.TryAcquire(), Result::HeldElsewhere);

    kill(holder, SIGKILL);
    // SIGKILL runs no destructor, so the system has to release the lock. Waiting makes sure the
    // process is gone before the next attempt.
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(lock.TryAcquire(), Result::Acquired);
    close(ready[0]);
    close(ready[1]);
}

// The update installer is started by the running copy and outlives it; it must not keep the lock.
TEST_F(InstanceLockTest, programStartedByHolder_doesNotInheritLock)
{
    const std::string path = InstanceFilePath("a.lock");
    std::optional<CInstanceLock> holder(std::in_place, path);
    ASSERT_EQ(holder->TryAcquire(), Result::Acquired);
    char program[] = FX_SLEEPER_PATH;
    char* argv[]{program, nullptr};
    pid_t child = -1;
    // With no file actions or attributes the child gets each descriptor that is not close-on-exec.
    // An inherited one could keep the lock alive after the reset below.
    ASSERT_EQ(posix_spawn(&child, program, nullptr, nullptr, argv, environ), 0);

    holder.reset();
    EXPECT_EQ(CInstanceLock(path).TryAcquire(), Result::Acquired);
    // The child is stopped only after the lock was taken again, so it was not its exit that freed
    // the lock.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace
