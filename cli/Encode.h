// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli encode (Encode.cpp) and curve (CurveCommand.cpp).
#pragma once

#include "Arguments.h"

namespace batch {
class PictureReader;
}

// Both return the exit status: 0 when every input was done or skipped (its JPEG
// exists), 1 when any failed.
int RunEncode(const CliArguments& arguments, batch::PictureReader& reader);
int RunCurve(const CliArguments& arguments, batch::PictureReader& reader);
