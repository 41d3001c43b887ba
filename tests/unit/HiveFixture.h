#pragma once
// Each test gets its own XDG_CONFIG_HOME, so its user hive is a fresh file of its own.

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "registry/SqliteHive.h"

// Failures show a value as its type and hex bytes.
inline void PrintTo(const HiveValue& value, std::ostream* out)
{
    static const char kDigits[] = "0123456789abcdef";
    *out << "{type " << value.type << ":";
    for (const std::uint8_t byte : value.data)
        *out << ' ' << kDigits[byte >> 4] << kDigits[byte & 15];
    *out << '}';
}

class HiveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "folionex-hive-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_configHome = pattern;
        setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
    }

    void TearDown() override { std::filesystem::remove_all(m_configHome); }

    std::filesystem::path HiveFile() const { return m_configHome / "Folionex" / "user.hive"; }

    std::filesystem::path m_configHome;
};
