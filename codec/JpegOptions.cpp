// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegOptions.h"

namespace jpegcodec {

// Decides whether two option records count as equal and finds the table row naming a subsampling
// or encoder, by linear search.
bool operator==(const Options& a, const Options& b) {
  if (a.quality != b.quality || a.subsampling != b.subsampling || a.progressive != b.progressive ||
      a.encoder != b.encoder || a.chromaOffset != b.chromaOffset)
    return false;
  // The compact encoder always optimises its Huffman tables.
  if (a.encoder == Encoder::Standard && a.optimize != b.optimize) return false;
  // Settles two nulls, or one record shared by both, without comparing contents.
  if (a.markers == b.markers) return true;
  const Markers none;
  // Both references may bind to none, so it must stay a named local that outlives them.
  const Markers& ma = a.markers ? *a.markers : none;
  const Markers& mb = b.markers ? *b.markers : none;
  return ma.exif == mb.exif && ma.icc == mb.icc && ma.xmp == mb.xmp;
}

const SubsamplingName& NamesOf(Subsampling value) {
  for (const SubsamplingName& row : kSubsamplingNames)
    if (row.value == value) return row;
  // The fallback is the 4:2:0 row, so reordering the table changes it.
  return kSubsamplingNames[0];
}

const EncoderName& NamesOf(Encoder value) {
  for (const EncoderName& row : kEncoderNames)
    if (row.value == value) return row;
  return kEncoderNames[0];
}

}  // namespace jpegcodec
