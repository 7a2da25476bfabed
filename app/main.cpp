// SPDX-License-Identifier: GPL-3.0-or-later
#include "Program.h"
#include "Scores.h"

int main(int argc, char** argv) { judge::ExitProcess(RunProgram(argc, argv)); }
