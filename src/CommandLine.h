// The command line: --version, --help, --list and --export. None of them opens a window or
// talks to a display; without arguments the program starts its window as always.
#pragma once

// Status of a command that ran, the process's exit status: 0 done, 1 it failed while working,
// 2 the command or one of its values was wrong (one line on standard error says which).
enum {
    kCommandDone = 0,
    kCommandFailed = 1,
    kCommandBadInput = 2,
};

// Runs the command that argv[1..] names; argc must be above 1.
int run_command_line(int argc, char** argv);
