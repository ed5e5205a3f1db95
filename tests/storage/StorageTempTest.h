// A fixture for storage tests: a folder of the test's own with an empty "sub" folder, named by
// its path without links, as the kit reports paths.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"

inline std::string RealPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    std::string result = resolved != nullptr ? resolved : "";
    free(resolved);
    return result;
}

class StorageTempTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fTemp.Ok());
        fRoot = RealPath(fTemp.Path());
        ASSERT_EQ(mkdir((fRoot + "/sub").c_str(), 0755), 0);
    }

    TempDir fTemp;
    std::string fRoot;
};
