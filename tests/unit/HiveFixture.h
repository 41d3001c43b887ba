#pragma once
// Each test gets its own XDG_CONFIG_HOME, so its user hive is a fresh file of its own.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "registry/Hive.h"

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
