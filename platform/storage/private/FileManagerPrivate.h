// The work behind show_in_file_manager, on the calling thread, for the kit's tests.
#pragma once

#include <string>

namespace kit::storage {

enum class ShownBy {
    FileManager,     // the FileManager1 service took the call
    FolderOpener,    // xdg-open ran on the folder and reported success
    Nothing          // neither could be run, or both failed
};

// Returns once the programs it ran have ended.
ShownBy ShowInFileManagerNow(const std::string& path);

// A file: URI of an absolute path, every byte but the unreserved ones and '/' percent-encoded.
std::string FileUri(const std::string& path);

} // namespace kit::storage
