// Copies out of a mapping of a file that other programs may cut short at any moment. Reading a
// mapped page past a file's new end raises SIGBUS, which would end the process; here it ends
// the copy instead.
#pragma once

#include <stddef.h>

namespace kit::render {

// Copies bytes from a mapped file; false when the file no longer holds them (the copy is then
// partly done). Any thread. The first call installs a SIGBUS handler that passes every fault
// outside these copies on to the handler installed before it, or to the default action.
bool CopyFromMapping(void* to, const void* from, size_t bytes);

} // namespace kit::render
