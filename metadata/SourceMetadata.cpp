// SPDX-License-Identifier: GPL-3.0-or-later
#include "SourceMetadata.h"

#include <climits>
#include <exception>
#include <mutex>

#include <QByteArray>
#include <QXmlStreamReader>

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

#include "Files.h"
#include "IccProfile.h"
#include "JpegSegments.h"

namespace metadata {

namespace {

const char kExifHeader[] = "Exif\0";  // with the string's own NUL: six bytes
constexpr size_t kExifHeaderSize = 6;
const char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/";  // written with its NUL

// Once per process: quiet the library (a damaged file is ordinary input here) and
// set up its XMP parser before any thread may use it.
void InitialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
}

// IFD0 tags that describe the source file's own storage, or blocks the JPEG carries
// in markers of their own; kept, they would describe a file that is not there.
const char* const kSourceLayoutTags[] = {
    "Exif.Image.NewSubfileType",
    "Exif.Image.SubfileType",
    "Exif.Image.ImageWidth",
    "Exif.Image.ImageLength",
    "Exif.Image.BitsPerSample",
    "Exif.Image.Compression",
    "Exif.Image.PhotometricInterpretation",
    "Exif.Image.FillOrder",
    "Exif.Image.StripOffsets",
    "Exif.Image.SamplesPerPixel",
    "Exif.Image.RowsPerStrip",
    "Exif.Image.StripByteCounts",
    "Exif.Image.PlanarConfiguration",
    "Exif.Image.PageNumber",
    "Exif.Image.Predictor",
    "Exif.Image.ColorMap",
    "Exif.Image.TileWidth",
    "Exif.Image.TileLength",
    "Exif.Image.TileOffsets",
    "Exif.Image.TileByteCounts",
    "Exif.Image.SubIFDs",
    "Exif.Image.ExtraSamples",
    "Exif.Image.SampleFormat",
    "Exif.Image.JPEGTables",
    "Exif.Image.YCbCrSubSampling",
    "Exif.Image.InterColorProfile",
    "Exif.Image.XMLPacket",
    "Exif.Image.IPTCNAA",
    "Exif.Image.ImageResources",
};

void DropSourceLayout(Exiv2::ExifData& exif, bool tiff) {
  for (const char* key : kSourceLayoutTags) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it != exif.end()) exif.erase(it);
  }
  // A TIFF's second directory is another page, not a JPEG thumbnail.
  if (tiff) {
    for (auto it = exif.begin(); it != exif.end();) {
      if (it->groupName() == "Thumbnail")
        it = exif.erase(it);
      else
        ++it;
    }
  }
}

int OrientationOf(const Exiv2::ExifData& exif) {
  auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
  if (it == exif.end() || it->count() < 1) return 1;
  const long value = it->toLong(0);
  return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

// ColorSpace (1 sRGB, 0xFFFF uncalibrated) and the interoperability index, by which
// cameras mark Adobe RGB ("R03").
void ColourMarksOf(const Exiv2::ExifData& exif, SourceMetadata& source) {
  auto space = exif.findKey(Exiv2::ExifKey("Exif.Photo.ColorSpace"));
  if (space != exif.end() && space->count() >= 1) source.exifColorSpace = static_cast<uint32_t>(space->toLong(0));
  auto index = exif.findKey(Exiv2::ExifKey("Exif.Iop.InteroperabilityIndex"));
  if (index != exif.end()) source.interoperabilityIndex = index->toString().substr(0, 8);
}

std::vector<uint8_t> EncodeExif(const Exiv2::ExifData& exif, Exiv2::ByteOrder order) {
  if (exif.empty()) return {};
  Exiv2::Blob tiff;
  Exiv2::ExifParser::encode(tiff, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, exif);
  if (tiff.empty()) return {};
  std::vector<uint8_t> block(kExifHeader, kExifHeader + kExifHeaderSize);
  block.insert(block.end(), tiff.begin(), tiff.end());
  return block;
}

// Trailing padding some writers leave after the packet is not part of the XML.
std::string TrimPacket(std::string packet) {
  while (!packet.empty() && (packet.back() == '\0' || packet.back() == ' ' || packet.back() == '\n' ||
                             packet.back() == '\r' || packet.back() == '\t'))
    packet.pop_back();
  return packet;
}

bool IsWellFormedXml(const std::string& text) {
  QXmlStreamReader reader(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
  bool element = false;
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement) element = true;
  }
  return element && !reader.hasError();
}

}  // namespace

SourceMetadata ReadSourceMetadata(const uint8_t* data, size_t size) {
  SourceMetadata source;
  if (!data || size == 0 || size > static_cast<size_t>(LONG_MAX)) return source;
  InitialiseLibrary();
  try {
    const long length = static_cast<long>(size);
    const int type = Exiv2::ImageFactory::getType(data, length);
    if (type != Exiv2::ImageType::jpeg && type != Exiv2::ImageType::png && type != Exiv2::ImageType::tiff &&
        type != Exiv2::ImageType::webp)
      return source;
    if (type == Exiv2::ImageType::jpeg) {
      // Read here: the library joins the parts in the order stored, missing and doubled
      // ones too, and gives up on the rest of the metadata over a damaged profile.
      JpegIcc icc = JpegIccProfile(data, size);
      source.icc = std::move(icc.profile);
      source.iccBroken = icc.broken;
    }
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, length);
    if (!image.get()) return source;
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    source.orientation = OrientationOf(exif);
    ColourMarksOf(exif, source);
    DropSourceLayout(exif, type == Exiv2::ImageType::tiff);
    try {
      source.exif = EncodeExif(exif, image->byteOrder());
    } catch (const std::exception&) {
      source.exif.clear();  // the profile and XMP may still be good
    }
    if (type != Exiv2::ImageType::jpeg && image->iccProfileDefined()) {
      const Exiv2::DataBuf* icc = image->iccProfile();
      source.icc.assign(icc->pData_, icc->pData_ + icc->size_);
    }
    source.xmp = image->xmpPacket();
  } catch (const std::exception&) {
    // Exiv2's errors derive from std::exception; what was gathered before stays.
  }
  return source;
}

SourceMetadata ReadSourceMetadata(const std::string& path) {
  // Read whole rather than mapped: a file cut short while mapped kills the process.
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return ReadSourceMetadata(bytes.data(), bytes.size());
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<uint8_t> OrientationExif(int orientation) {
  // clang-format off
  return {
      'E', 'x', 'i', 'f', 0, 0,                    // the APP1 block's name
      'M', 'M', 0, 42, 0, 0, 0, 8,                 // big-endian TIFF header, IFD0 at 8
      0, 1,                                        // one entry
      0x01, 0x12, 0, 3, 0, 0, 0, 1,                // Orientation, SHORT, count 1
      0, static_cast<uint8_t>(orientation), 0, 0,  // the value, left-justified
      0, 0, 0, 0,                                  // no next IFD
  };
  // clang-format on
}

EncoderMarkers MakeMarkers(const SourceMetadata& source, bool carry) {
  EncoderMarkers result;
  jpegcodec::Markers markers;

  const IccFacts icc = InspectIcc(source.icc.data(), source.icc.size());
  if (!source.icc.empty() && (carry || (icc.whole && icc.rgb && !icc.srgb))) {
    if (!icc.whole) {
      result.leftOut.push_back({Block::Icc, Reason::Damaged, source.icc.size()});
    } else if (!icc.rgb) {
      result.leftOut.push_back({Block::Icc, Reason::NotRgb, source.icc.size()});
    } else if (icc.size > jpegcodec::kMaxIccProfile) {
      result.leftOut.push_back({Block::Icc, Reason::TooLarge, source.icc.size()});
    } else {
      markers.icc.assign(source.icc.begin(), source.icc.begin() + static_cast<long>(icc.size));
    }
  }

  if (carry && !source.exif.empty()) {
    if (source.exif.size() > jpegcodec::kMaxMarkerPayload)
      result.leftOut.push_back({Block::Exif, Reason::TooLarge, source.exif.size()});
    else
      markers.exif = source.exif;
  }
  if (markers.exif.empty() && source.orientation != 1) markers.exif = OrientationExif(source.orientation);

  if (carry && !source.xmp.empty()) {
    const std::string packet = TrimPacket(source.xmp);
    if (packet.size() > jpegcodec::kMaxXmpPacket) {
      result.leftOut.push_back({Block::Xmp, Reason::TooLarge, source.xmp.size()});
    } else if (!IsWellFormedXml(packet)) {
      result.leftOut.push_back({Block::Xmp, Reason::Damaged, source.xmp.size()});
    } else {
      markers.xmp.assign(kXmpNamespace, kXmpNamespace + sizeof kXmpNamespace);
      markers.xmp.insert(markers.xmp.end(), packet.begin(), packet.end());
    }
  }

  if (!markers.Empty()) result.markers = std::make_shared<const jpegcodec::Markers>(std::move(markers));
  return result;
}

EncoderMarkers MarkersForFile(const std::string& path, bool carry) {
  return MakeMarkers(ReadSourceMetadata(path), carry);
}

EncoderMarkers WithColourProfile(EncoderMarkers markers, const std::vector<uint8_t>& profile) {
  const std::vector<uint8_t> none;
  const std::vector<uint8_t>& icc = jpegcodec::MarkerFits(profile, jpegcodec::kMaxIccProfile) ? profile : none;
  if (markers.markers ? markers.markers->icc == icc : icc.empty()) return markers;
  jpegcodec::Markers with = markers.markers ? *markers.markers : jpegcodec::Markers();
  with.icc = icc;
  markers.markers = with.Empty() ? nullptr : std::make_shared<const jpegcodec::Markers>(std::move(with));
  return markers;
}

std::string Describe(const LeftOut& leftOut) {
  static const char* const kBlocks[] = {"EXIF", "ICC profile", "XMP"};
  std::string text = std::string(kBlocks[static_cast<int>(leftOut.block)]) +
                     " left out: " + std::to_string(leftOut.size) + " bytes, ";
  switch (leftOut.reason) {
    case Reason::TooLarge:
      return text + "more than JPEG markers hold";
    case Reason::Damaged:
      return text + (leftOut.block == Block::Xmp ? "not well-formed XML" : "damaged");
    case Reason::NotRgb:
      return text + "not for RGB pictures";
  }
  return text;
}

std::string LibraryVersion() { return Exiv2::versionString(); }

}  // namespace metadata
