// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures and options shared by the curve's tests.
#pragma once

#include <QImage>
#include <algorithm>
#include <memory>
#include <string>

#include "JpegCodec.h"
#include "TestFiles.h"

// A w × h piece of the shared photograph (detail, noise and flat sky, as in real
// use), or a made picture with some noise when the corpora are absent.
inline QImage PhotoPiece(int width, int height, int left = 300, int top = 40) {
  static const QImage photo(QString::fromStdString(CorporaDir() + "/photos/kodim01.png"));
  if (!photo.isNull()) return photo.copy(left, top, width, height).convertToFormat(QImage::Format_BGR888);
  QImage image = MakeTestImage(width, height);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int i = 0; i < width * 3; ++i) {
      seed = seed * 1103515245 + 12345;
      row[i] = static_cast<uchar>(std::clamp(int(row[i]) + int(seed >> 27) - 16, 0, 255));
    }
  }
  return image;
}

inline jpegcodec::Options MakeOptions(jpegcodec::Subsampling subsampling, bool progressive = false,
                                      bool optimize = false) {
  jpegcodec::Options options;
  options.subsampling = subsampling;
  options.progressive = progressive;
  options.optimize = optimize;
  return options;
}

// The same options for another encoder and chroma offset.
inline jpegcodec::Options With(jpegcodec::Options options, jpegcodec::Encoder encoder, int chromaOffset = 0) {
  options.encoder = encoder;
  options.chromaOffset = chromaOffset;
  return options;
}

inline std::string Describe(const jpegcodec::Options& o) {
  const char* sampling[] = {"4:2:0", "4:2:2", "4:4:4"};
  return std::string(sampling[int(o.subsampling)]) + (o.progressive ? " progressive" : "") +
         (o.optimize ? " optimized" : "") + (o.markers ? " markers" : "") +
         (o.encoder == jpegcodec::Encoder::Compact ? " compact" : "") +
         (o.chromaOffset ? " chroma " + std::to_string(o.chromaOffset) : "");
}
