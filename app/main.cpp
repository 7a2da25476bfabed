// SPDX-License-Identifier: GPL-3.0-or-later
#include "Program.h"

// Hands the arguments on; RunProgram's result becomes the exit code.
int main(int argc, char** argv) { return RunProgram(argc, argv); }
