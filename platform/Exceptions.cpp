#include "Exceptions.h"

EFOpenError::EFOpenError(const std::string& path) : Exception("ﾌｧｲﾙ " + path + " は開けません") {}

EFCreateError::EFCreateError(const std::string& path)
    : Exception("ﾌｧｲﾙ " + path + " を作成できません") {}

EInvalidGraphic::EInvalidGraphic() : Exception("ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です") {}

EJPEG::EJPEG(int code) : Exception("JPEG error #" + std::to_string(code)), code_(code) {}

EPictureTooLarge::EPictureTooLarge(long long width, long long height)
    : Exception("画像が大きすぎます (" + std::to_string(width) + "×" + std::to_string(height) +
                "). 読み込めるのは " + std::to_string(kMaxPicturePixels) + " ピクセル、一辺 " +
                std::to_string(kMaxPictureSide) + " ピクセルまでです") {}

EIniFileException::EIniFileException(const std::string& path) : Exception(path + " に書き込めません") {}

bool PictureSizeAllowed(long long width, long long height) {
  if (width <= 0 || height <= 0) return true;
  return width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= kMaxPicturePixels;
}

void CheckPictureSize(long long width, long long height) {
  if (!PictureSizeAllowed(width, height)) throw EPictureTooLarge(width, height);
}
