// Code that is there only for tests lives with the tests: in tests/, or in the headless screen
// (platform/display/headless/), which is the kit's test display and its test side. Anywhere
// else in the kit, the program and the translators a source may not
//  - name a test hook: an identifier with "ForTesting", "ForTests" or "TestOnly" in it, the
//    names such hooks are given;
//  - say in a comment that it is there only for tests ("tests only", "test-only", "only for
//    tests", "for tests only", ...);
//  - include the headless screen's test side (display/headless/HeadlessControl.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace layering {

// One message per finding, "<file>:<line>: <what>", files relative to root, in file order.
// Reads the sources under platform/, src/ and translators/.
std::vector<std::string> FindTestHooks(const std::filesystem::path& root);

}   // namespace layering
