// SPDX-License-Identifier: GPL-3.0-or-later
// The program's exceptions: each carries the UTF-8 message the error box shows.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// "ﾌｧｲﾙ %s は開けません"
class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& path);
};

// "ﾌｧｲﾙ %s を作成できません"
class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& path);
};

// "ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です" by default; other readers give their own reason.
class EInvalidGraphic : public Exception {
 public:
  EInvalidGraphic();
  explicit EInvalidGraphic(const std::string& message) : Exception(message) {}
};

// "JPEG error #%d" with the library's message code.
class EJPEG : public Exception {
 public:
  // endsEarly: the data ran out before the error, which is then its cause.
  explicit EJPEG(int code, bool endsEarly = false);
  int Code() const { return code_; }
  bool EndsEarly() const { return endsEarly_; }

 private:
  int code_;
  bool endsEarly_;
};

// A picture whose dimensions exceed what the program will hold in memory.
class EPictureTooLarge : public Exception {
 public:
  EPictureTooLarge(long long width, long long height);
  // As the file declared them: within the limits when the file's bytes could not
  // hold that many pixels.
  long long Width() const { return width_; }
  long long Height() const { return height_; }

 private:
  long long width_, height_;
};

// "%s に書き込めません"
class EIniFileException : public Exception {
 public:
  explicit EIniFileException(const std::string& path);
};

// The largest picture the program holds: far beyond any camera (the largest sensors
// give about 150 megapixels) yet small enough that the picture, its preview and
// their conversions fit in memory. Checked from the header, before pixels are
// allocated.
constexpr long long kMaxPicturePixels = 1LL << 28;  // 268,435,456 pixels
constexpr long long kMaxPictureSide = 65535;

// Whether a picture of this size is within the limits (sizes ≤ 0 count as within).
bool PictureSizeAllowed(long long width, long long height);

// Throws EPictureTooLarge when width × height or either side is beyond the limits.
void CheckPictureSize(long long width, long long height);
