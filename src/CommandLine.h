// The command line: --version, --help, --list and --export. None of them opens a window or
// talks to a display; without arguments the program starts its window as always, and with font
// files as its only arguments it starts the window showing them first.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

// Status of a command that ran, the process's exit status: 0 done, 1 it failed while working,
// 2 the command or one of its values was wrong (one line on standard error says which).
enum {
    kCommandDone = 0,
    kCommandFailed = 1,
    kCommandBadInput = 2,
    kCommandStartWindow = -1,   // no command after all ("glyphwise --", font files): the window starts
};

// Runs the command that argv[1..] names; argc must be above 1. Font files named alone are the
// window's to show: kCommandStartWindow, with their absolute paths in *fontFiles.
int run_command_line(int argc, char** argv, std::vector<std::string>* fontFiles = nullptr);

// For the command line's units: one line "glyphwise: ..." on standard error, returning
// kCommandBadInput; and a status code in the words of such a line.
int complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* describe(status_t status);
