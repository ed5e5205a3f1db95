// Backends that live in modules of their own (x11.so, beside the program's other add-ons), so
// that a run which never opens a screen (--export, --list) never loads their libraries, and a run
// that does loads them on the display thread while the program lists its fonts.
//
// A module exports one C function, kBackendModuleEntry, of type BackendModuleEntry. It is built
// from the same sources as the program and resolves the kit functions it calls against the
// program (platform/display/ModuleExports.list says which the program exports).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/Backend.h"

namespace kit::display {

// Makes the module's backend, or returns null when the module was built for another kit
// (kitVersion is the program's GLYPHWISE_KIT_VERSION).
using BackendModuleEntry = Backend* (*)(const char* kitVersion);
inline constexpr const char* kBackendModuleEntry = "glyphwise_make_backend";

// A backend that loads module "<name>.so" and makes its backend when it is opened; until then
// (and after a failed open) it does nothing. Every call is passed on to the module's backend.
std::unique_ptr<Backend> MakeModuleBackend(const std::string& name);

// Where "<name>.so" is looked for, in order: GLYPHWISE_BACKENDS (a folder) when set; the build
// tree's backends folder for programs run from the build tree; beside a moved install; the
// installed folder.
std::vector<std::string> BackendModulePaths(const std::string& name);

} // namespace kit::display
