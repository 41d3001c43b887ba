// A second process for the registry tests, on the hive of its own XDG_CONFIG_HOME.
//   RegistryWorker count KEY PREFIX FIRST [MILLISECONDS]
//       writes PREFIX<n> = n for n = FIRST, FIRST+1, ... and prints each n once it is written;
//       stops after MILLISECONDS (never, without it; at least one value is written) and prints
//       "done"; exits 1 at a failed write.
//   RegistryWorker lock write|all
//       holds a write transaction (other writers wait) or an exclusive lock (readers wait too),
//       prints "locked", and gives up its uncommitted change when its standard input closes.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "registry/SqliteHive.h"
#include "registry/Registry.h"

namespace {

int Count(const char* key, const std::string& prefix, long first, const char* milliseconds)
{
    const auto deadline = milliseconds ? std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atol(milliseconds))
                                       : std::chrono::steady_clock::time_point::max();
    const CCurrentUserRegistryObject reg;
    for (long n = first;; ++n) {
        if (!RegistryWriteDword(reg, key, prefix + std::to_string(n), static_cast<std::int32_t>(n))) {
            std::printf("failed %ld\n", n);
            return 1;
        }
        std::printf("%ld\n", n);
        std::fflush(stdout);
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    std::printf("done\n");
    return 0;
}

int Lock(std::string_view scope)
{
    sqlite3* db = nullptr;
    const std::string sql = std::string(scope == "all" ? "PRAGMA locking_mode = EXCLUSIVE; " : "") + "BEGIN IMMEDIATE; INSERT INTO keys(parent, path) VALUES(0, 'Lock holder')";
    if (sqlite3_open(HivePath(RegRoot::CurrentUser).c_str(), &db) != SQLITE_OK || sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::printf("cannot lock: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    // Ends without committing: the holder's change must not land.
    sqlite3_close(db);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "count" && (argc == 5 || argc == 6))
        return Count(argv[2], argv[3], std::atol(argv[4]), argc == 6 ? argv[5] : nullptr);
    if (mode == "lock" && argc == 3)
        return Lock(argv[2]);
    std::fprintf(stderr, "usage: RegistryWorker count KEY PREFIX FIRST [MILLISECONDS] | lock write|all\n");
    return 2;
}
