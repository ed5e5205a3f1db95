// Runs a piece of code and returns what it printed to standard output.
#pragma once

#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

template<typename F>
std::string CaptureOutput(F&& code)
{
    fflush(stdout);
    testing::internal::CaptureStdout();
    code();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
