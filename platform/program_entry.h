// The entry point of a program that runs without console or window on
// Windows (a GUI-subsystem program writing to the standard handles it
// inherits) and as a plain program on POSIX. A program linked with the
// target platform_entry has its entry there and provides ProgramMain.
#pragma once

// The program's own work; its result is the exit code. The arguments are
// main's: the program first, then the command line split (on Windows by the
// C runtime: blanks separate, double quotes group and are dropped).
int ProgramMain(int argc, char** argv);
