// SPDX-License-Identifier: GPL-3.0-or-later
#include "Exceptions.h"

#include <QCoreApplication>

#include "Strings.h"

// Builds each message in its exception's constructor, mostly from a translated template whose %1
// onwards take the values, and keeps the size rule in PictureSizeAllowed, which CheckPictureSize
// turns into a throw.
EFOpenError::EFOpenError(const std::string& path) : Exception(FillIn(QCoreApplication::translate("Exception", "ﾌｧｲﾙ %1 は開けません"), {path})) {}

EFCreateError::EFCreateError(const std::string& path)
    : Exception(FillIn(QCoreApplication::translate("Exception", "ﾌｧｲﾙ %1 を作成できません"), {path})) {}

EInvalidGraphic::EInvalidGraphic()
    : Exception(FromQ(QCoreApplication::translate("Exception", "ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です"))) {}

EJPEG::EJPEG(int code, bool endsEarly)
    : Exception("JPEG error #" + std::to_string(code)), code_(code), endsEarly_(endsEarly) {}

// %3 and %4 come from the constants that PictureSizeAllowed tests, so the text follows any change
// of limits.
EPictureTooLarge::EPictureTooLarge(long long width, long long height)
    : Exception(FillIn(QCoreApplication::translate(
                           "Exception", "画像が大きすぎます (%1×%2). 読み込めるのは %3 ピクセル、一辺 %4 ピクセルまでです"),
                       {std::to_string(width), std::to_string(height), std::to_string(kMaxPicturePixels),
                        std::to_string(kMaxPictureSide)})),
      width_(width),
      height_(height) {}

EIniFileException::EIniFileException(const std::string& path)
    : Exception(FillIn(QCoreApplication::translate("Exception", "%1 に書き込めません"), {path})) {}

bool PictureSizeAllowed(long long width, long long height) {
  if (width <= 0 || height <= 0) return true;
  // The sides are tested first, so the product cannot overflow: at width 65535, height 4096 gives
  // 268,431,360 pixels and passes, while 4097 gives 268,496,895 and fails.
  return width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= kMaxPicturePixels;
}

void CheckPictureSize(long long width, long long height) {
  if (!PictureSizeAllowed(width, height)) throw EPictureTooLarge(width, height);
}
