#pragma once
// Gives a test its own XDG_CONFIG_HOME (and so its own registry hive) in a fresh temporary
// folder, removed again afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

class ScopedConfigHome {
public:
    ScopedConfigHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "folionex-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
        setenv("XDG_CONFIG_HOME", m_path.c_str(), 1);
    }
    ~ScopedConfigHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
