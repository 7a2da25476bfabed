// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli encode (Encode.cpp) and curve (CurveCommand.cpp).
#pragma once

#include "Arguments.h"

namespace batch {
class PictureReader;
}

// Both return the exit status: 0 when every input was done or skipped (its JPEG
// exists), 1 when any failed, 75 when an output or a report could not be written for a
// reason that may pass, 2 on wrong usage found late (a list that cannot be read).
int RunEncode(const CliArguments& arguments, batch::PictureReader& reader);

// How the stream shows its one input in the reports: as "-", with the table on
// standard error.
struct StreamShown {
  bool active = false;
};
// encode's batch over arguments.inputs, with its progress, reports and exit status.
int RunEncodeBatch(CliArguments arguments, batch::PictureReader& reader, const StreamShown& stream = {});
int RunCurve(const CliArguments& arguments, batch::PictureReader& reader);
