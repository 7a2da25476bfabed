// SPDX-License-Identifier: GPL-3.0-or-later
// The libjpeg-turbo command-line programs the encoder is checked against.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

// Writes the picture as a binary PPM (P6), the input cjpeg reads; returns the path.
std::string WritePpm(const QImage& picture, const std::string& path);

// cjpeg's output for these arguments and the input file; empty when cjpeg is missing
// or fails.
std::vector<uint8_t> Cjpeg(const std::vector<std::string>& args, const std::string& input);

// Whether djpeg decodes the JPEG without an error or a warning.
bool DjpegAccepts(const std::vector<uint8_t>& jpeg);
