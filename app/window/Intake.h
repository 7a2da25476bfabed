// SPDX-License-Identifier: GPL-3.0-or-later
// File operations of the loading pipeline and the compression report.
#pragma once

#include <cstdint>
#include <string>

#include "ReadPicture.h"  // ClassifyExtension, shared with the command line

// A new, empty, exclusively created file "TMP<n>.bmp" in the private temporary
// folder. Throws Exception "一時ファイル <name>を作れません" when none can be made.
std::string MakeTempBitmapName();

// "900→45 (5%)". A source of 0 bytes has no ratio: "0→45 (-%)".
std::string MakeReport(int64_t sourceSize, int64_t jpegSize);

// The caption's file name: the text after the last '/'.
std::string CaptionFileName(const std::string& path);
