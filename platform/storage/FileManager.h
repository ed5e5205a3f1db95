// Showing a file in the desktop's file manager, an extension of this kit: the freedesktop
// FileManager1 service over D-Bus selects the file in its folder; without one, the folder
// opens with xdg-open. The programs run with an argument list, never through a shell.
#pragma once

#include <SupportDefs.h>

// Asks for the folder holding path (absolute) to be shown with the file selected where the
// file manager can. Returns at once; the file manager starts in the background. B_BAD_VALUE
// for a path that is not absolute.
status_t show_in_file_manager(const char* path);
