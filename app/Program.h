// SPDX-License-Identifier: GPL-3.0-or-later
// The program entry, apart from main() so tests can reach the pieces.
#pragma once

class TSpiload;

// The process's plug-in host: made before the window, gone after it.
TSpiload& ProcessSpiload();

class TForm1;
struct CommandLine;

// Tries the whole command-line tail as one file name and loads it when such a file
// exists, unless it is the first parameter, which the window has loaded already.
void LoadWholeTail(TForm1& form, const CommandLine& line);

// Runs the program: window, start-up loads, message loop. Returns the exit code.
int RunProgram(int argc, char** argv);
