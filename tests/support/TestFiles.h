// SPDX-License-Identifier: GPL-3.0-or-later
// Scratch folders and small pictures made for a test.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A colourful test picture (gradients and edges) of the given size, Format_BGR888.
QImage MakeTestImage(int width, int height);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The same as text, for files compared byte for byte (settings, scripts).
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

// Writes the picture in a format Qt writes ("PNG", "BMP", "PPM") and returns the path.
std::string SaveImage(const QImage& image, const std::string& path, const char* format);

// The folder of the shared third-party pictures, or "" when it is absent.
std::string CorporaDir();
// The folder of this project's small fixtures.
std::string TestDataDir();

// Names of the files in the private temporary folder of this process.
std::vector<std::string> TempFolderEntries();
