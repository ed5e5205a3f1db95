// Where the running program's file is: its own catalogues and add-ons are found beside it when
// it runs from a build tree or a moved install.
#pragma once

#include <string>

namespace kit::support {

// The folder of /proc/self/exe; empty when it cannot be read.
std::string ExecutableDirectory();

} // namespace kit::support
