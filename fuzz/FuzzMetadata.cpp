// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata reader (libexiv2 behind metadata::ReadSourceMetadata) on the input
// bytes, and the JPEG the markers it gives make: the encoder must take them.
#include <cstddef>
#include <cstdint>

#include <QImage>

#include "FuzzSupport.h"
#include "JpegCodec.h"
#include "SourceMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const metadata::SourceMetadata source = metadata::ReadSourceMetadata(data, size);
  static const QImage picture = [] {
    QImage image(8, 8, QImage::Format_BGR888);
    image.fill(Qt::darkCyan);
    return image;
  }();
  for (bool carry : {false, true}) {
    jpegcodec::Options options;
    options.markers = metadata::MakeMarkers(source, carry).markers;
    jpegcodec::Encode(picture, options);  // a marker the library refuses throws: a finding
  }
  return 0;
}
