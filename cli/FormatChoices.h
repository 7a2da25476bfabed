// SPDX-License-Identifier: GPL-3.0-or-later
// --format and the options that belong to one format only.
#pragma once

#include <string>
#include <vector>

#include "BatchChoices.h"

// After every option is applied: refuses an option given for a format it does not
// apply to, and moves --subsampling to AVIF's own choice when AVIF is asked for.
// `given` holds the long names of the options given. Returns the error, or empty.
std::string SettleFormatChoices(const std::vector<std::string>& given, batch::BatchChoices& choices);
