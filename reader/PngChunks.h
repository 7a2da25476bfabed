// SPDX-License-Identifier: GPL-3.0-or-later
// The colour chunks of a PNG file as the file holds them, read past the picture
// library, which drops unusable ones without a word: so that the colour space can say
// why it was not used, and so that the iCCP profile shown is the one written.
#pragma once

#include <string>

#include "ColourSpace.h"

// Completes chunks (as the PNG library gave them) from the file: the iCCP profile
// decompressed here, the unusable cICP, iCCP and gAMA chunks marked, and the picture's
// channels. Leaves them as they are when the file cannot be read again.
void CheckPngColourChunks(const std::string& path, colour::PngColourChunks& chunks);
