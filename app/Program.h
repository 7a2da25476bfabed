// The program entry, apart from main() so tests can reach the pieces.
#pragma once

class TSpiload;

// The process's plug-in host: made before the window, gone after it.
TSpiload& ProcessSpiload();

// Runs the program: window, start-up loads, message loop. Returns the exit code.
int RunProgram(int argc, char** argv);
