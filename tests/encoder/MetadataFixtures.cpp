// SPDX-License-Identifier: GPL-3.0-or-later
#include "MetadataFixtures.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <exiv2/exiv2.hpp>
#include <tiffio.h>

#include "TestFiles.h"

namespace {

// Overwrites four bytes that must already exist, highest byte first as ICC numbers are stored:
// 65536 becomes 00 01 00 00.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  Put32(out, out.size() - 4, v);
}
void Append16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
// Copies exactly four characters without a terminator, so shorter signatures have to be padded
// with spaces, as in "XYZ ".
void AppendSig(std::vector<uint8_t>& out, const char* sig) { out.insert(out.end(), sig, sig + 4); }
// Writes a signed number with 16 fraction bits: 0.9642 * 65536 rounds to 63190. A negative value
// wraps to two's complement, so -0.0011 becomes -72 and is stored as FFFFFFB8.
void AppendFixed(std::vector<uint8_t>& out, double v) {
  Append32(out, static_cast<uint32_t>(std::lround(v * 65536)));
}

// The tag is the type name, four reserved zero bytes and three fixed-point numbers, 20 bytes in
// all.
std::vector<uint8_t> XyzTag(const double (&xyz)[3]) {
  std::vector<uint8_t> tag;
  AppendSig(tag, "XYZ ");
  Append32(tag, 0);
  for (double v : xyz) AppendFixed(tag, v);
  return tag;
}

// Expects a value from 0 to 1. The straight piece near black avoids the steep start of a pure
// power curve.
double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// Gives nearly the same tone response in three encodings: five parameters (32 bytes), a sampled
// table (2060 bytes), or a single gamma (16 bytes).
std::vector<uint8_t> CurveTag(ToneCurve curve) {
  std::vector<uint8_t> tag;
  switch (curve) {
    case ToneCurve::SrgbFormula:
      AppendSig(tag, "para");
      Append32(tag, 0);
      // Function type 3 takes five parameters in the order g, a, b, c, d: (a * x + b) to the power
      // g from d upwards, and c * x below it.
      Append16(tag, 3);
      Append16(tag, 0);
      for (double v : {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}) AppendFixed(tag, v);
      break;
    case ToneCurve::SrgbTable:
      AppendSig(tag, "curv");
      Append32(tag, 0);
      Append32(tag, 1024);
      // Dividing by 1023 puts the last of the 1024 entries at exactly 1.0, stored as 65535.
      for (int i = 0; i < 1024; ++i)
        Append16(tag, static_cast<uint16_t>(std::lround(SrgbToLinear(i / 1023.0) * 65535)));
      break;
    case ToneCurve::Gamma22:
      AppendSig(tag, "curv");
      Append32(tag, 0);
      // A count of one makes the entry a gamma value instead of a table: 0x0233 is 563, and 563 /
      // 256 is about 2.2.
      Append32(tag, 1);
      Append16(tag, 0x0233);  // 2.2 as u8Fixed8
      Append16(tag, 0);
      break;
  }
  return tag;
}

// Colorants adapted to D50.
const double kColorants[2][3][3] = {
    {{0.4360747, 0.2225045, 0.0139322}, {0.3850649, 0.7168786, 0.0971045}, {0.1430804, 0.0606169, 0.7141733}},
    {{0.5151, 0.2412, -0.0011}, {0.2920, 0.6922, 0.0419}, {0.1571, 0.0666, 0.7841}},
};

// A command that fails throws, so a test stops here and does not go on with a missing or half-made
// file.
void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

Exiv2::ExifData DecodeExif(const std::vector<uint8_t>& block) {
  Exiv2::ExifData exif;
  // Skips the six bytes "Exif" and two zeros, since the parser wants the TIFF data that follows
  // them. A block no longer than that gives empty data.
  if (block.size() > 6)
    Exiv2::ExifParser::decode(exif, block.data() + 6, static_cast<uint32_t>(block.size() - 6));
  return exif;
}

}  // namespace

// Fields without a parameter here, such as the encoder and the chroma offset, keep their defaults;
// tests set them on the result.
jpegcodec::Options MakeOptions(int quality, jpegcodec::Subsampling subsampling, bool progressive,
                               bool optimize, std::shared_ptr<const jpegcodec::Markers> markers) {
  jpegcodec::Options options;
  options.quality = quality;
  options.subsampling = subsampling;
  options.progressive = progressive;
  options.optimize = optimize;
  options.markers = std::move(markers);
  return options;
}

// Lays out a profile as a 128-byte header, a tag count, twelve bytes of directory for each tag,
// and then the tag data, each padded to four bytes. Sizes are worked out first, because the filler
// tag depends on the length of the rest.
std::vector<uint8_t> MakeIcc(const IccRecipe& recipe) {
  struct Tag {
    const char* sig;
    std::vector<uint8_t> data;
  };
  const auto& colorants = kColorants[recipe.primaries == Primaries::Srgb ? 0 : 1];
  std::vector<Tag> tags = {{"rXYZ", XyzTag(colorants[0])}, {"gXYZ", XyzTag(colorants[1])},
                           {"bXYZ", XyzTag(colorants[2])}, {"wtpt", XyzTag({0.9642, 1.0, 0.8249})},
                           {"rTRC", CurveTag(recipe.curve)}, {"gTRC", CurveTag(recipe.curve)},
                           {"bTRC", CurveTag(recipe.curve)}};
  // The tag holds 64 filler bytes, not a real lookup table.
  if (recipe.lookupTable) tags.push_back({"A2B0", std::vector<uint8_t>(64, 7)});
  size_t used = 128 + 4 + 12 * tags.size();
  for (Tag& tag : tags) used += (tag.data.size() + 3) / 4 * 4;
  // The filler's own directory entry costs 12 bytes. With parametric curves the rest is 216 + 80 +
  // 96 = 392 bytes, so a wanted size of 150000 needs 149596 bytes of filler. A size of 404 or less
  // adds none, and one that is not a multiple of four is rounded up by the padding.
  if (recipe.size > used + 12) tags.push_back({"zzzz", std::vector<uint8_t>(recipe.size - used - 12, 0x5A)});

  std::vector<uint8_t> icc(128, 0);
  AppendSig(icc, "    ");  // the tag count, set below
  Put32(icc, 128, static_cast<uint32_t>(tags.size()));
  // Offsets count from the start of the profile, so the first tag's data begins right after the
  // directory. The filler tag must already be in the list by now.
  size_t offset = 128 + 4 + 12 * tags.size();
  std::vector<uint8_t> body;
  for (Tag& tag : tags) {
    AppendSig(icc, tag.sig);
    Append32(icc, static_cast<uint32_t>(offset));
    Append32(icc, static_cast<uint32_t>(tag.data.size()));
    // Padding comes after the directory entry is written, because the entry records the length
    // without it.
    tag.data.resize((tag.data.size() + 3) / 4 * 4, 0);
    body.insert(body.end(), tag.data.begin(), tag.data.end());
    offset += tag.data.size();
  }
  icc.insert(icc.end(), body.begin(), body.end());
  // The total length can be filled in only once the tag data has been appended.
  Put32(icc, 0, static_cast<uint32_t>(icc.size()));
  Put32(icc, 8, 0x02100000);
  std::memcpy(&icc[12], "mntr", 4);
  // Exactly four characters are copied, so the recipe's colour space must have at least that many,
  // as "RGB " has.
  std::memcpy(&icc[16], recipe.colourSpace, 4);
  std::memcpy(&icc[20], "XYZ ", 4);
  std::memcpy(&icc[36], "acsp", 4);
  // The D50 white point again, with the same numbers as the "wtpt" tag; 65536 is 1.0.
  Put32(icc, 68, static_cast<uint32_t>(std::lround(0.9642 * 65536)));
  Put32(icc, 72, 65536);
  Put32(icc, 76, static_cast<uint32_t>(std::lround(0.8249 * 65536)));
  return icc;
}

// An orientation of 0 leaves the tag out. A filler of n bytes goes into four text fields, so the
// block grows by at least 4 * n bytes.
std::vector<uint8_t> MakeExif(int orientation, const std::string& make, size_t filler) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = make;
  // The 16-bit type makes Exiv2 store the value as a short, the type EXIF defines for this tag.
  if (orientation) exif["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
  if (filler) {
    exif["Exif.Image.ImageDescription"] = std::string(filler, 'd');
    exif["Exif.Image.Artist"] = std::string(filler, 'a');
    exif["Exif.Image.Copyright"] = std::string(filler, 'c');
    // Exiv2 reads the "charset=" prefix to choose the character code that the comment starts with.
    exif["Exif.Photo.UserComment"] = "charset=Ascii " + std::string(filler, 'u');
  }
  Exiv2::Blob tiff;
  Exiv2::ExifParser::encode(tiff, Exiv2::littleEndian, exif);
  std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
  block.insert(block.end(), tiff.begin(), tiff.end());
  return block;
}

// The text goes into the XML unescaped, so it must contain no markup characters.
std::string MakeXmp(const std::string& description) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:source>" +
         description + "</dc:source></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

// The blocks pass through the project's own encoder, so one too large for its marker would be left
// out of the source as well.
std::string WriteJpegSource(const std::string& path, const QImage& picture, const SourceBlocks& blocks) {
  auto markers = std::make_shared<jpegcodec::Markers>();
  markers->exif = blocks.exif;
  markers->icc = blocks.icc;
  if (!blocks.xmp.empty()) {
    static const char kNamespace[] = "http://ns.adobe.com/xap/1.0/";
    // sizeof counts the terminating zero, which belongs to the name that opens an XMP marker.
    markers->xmp.assign(kNamespace, kNamespace + sizeof kNamespace);
    markers->xmp.insert(markers->xmp.end(), blocks.xmp.begin(), blocks.xmp.end());
  }
  jpegcodec::Options options;
  options.markers = markers;
  WriteBytes(path, jpegcodec::Encode(picture, options));
  return path;
}

// Qt writes the pixels first, then Exiv2 adds the blocks to the same file. Empty blocks are
// skipped, so the file then lacks them.
std::string WritePngSource(const std::string& path, const QImage& picture, const SourceBlocks& blocks) {
  SaveImage(picture, path, "PNG");
  auto image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  if (!blocks.exif.empty()) image->setExifData(DecodeExif(blocks.exif));
  if (!blocks.icc.empty()) {
    Exiv2::DataBuf icc(blocks.icc.data(), static_cast<long>(blocks.icc.size()));
    // The false turns off Exiv2's own check of the profile, so it is stored as given.
    image->setIccProfile(icc, false);
  }
  if (!blocks.xmp.empty()) image->setXmpPacket(blocks.xmp);
  image->writeMetadata();
  return path;
}

// Of the EXIF block, only the orientation and the maker are carried over, as the file's own TIFF
// tags.
std::string WriteTiffSource(const std::string& path, const QImage& picture, const SourceBlocks& blocks) {
  // Three bytes a pixel match the sample layout declared below; any alpha is lost here.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("cannot write " + path);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, rgb.width());
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rgb.height());
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rgb.height());
  const Exiv2::ExifData exif = DecodeExif(blocks.exif);
  auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
  if (orientation != exif.end())
    TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<int>(orientation->toLong()));
  auto make = exif.findKey(Exiv2::ExifKey("Exif.Image.Make"));
  if (make != exif.end()) TIFFSetField(tif, TIFFTAG_MAKE, make->toString().c_str());
  if (!blocks.icc.empty())
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(blocks.icc.size()), blocks.icc.data());
  if (!blocks.xmp.empty())
    TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<uint32_t>(blocks.xmp.size()), blocks.xmp.data());
  for (int y = 0; y < rgb.height(); ++y) TIFFWriteScanline(tif, const_cast<uchar*>(rgb.constScanLine(y)), y);
  TIFFClose(tif);
  return path;
}

// Needs cwebp and webpmux on the path. "-lossless" keeps the pixels exact, and "-exact" keeps the
// colour under fully transparent ones, which cwebp would otherwise be free to change.
std::string WriteWebpSource(const std::string& path, const QImage& picture, const SourceBlocks& blocks) {
  SaveImage(picture, path + ".png", "PNG");
  Run("cwebp -quiet -lossless -exact " + Quote(path + ".png") + " -o " + Quote(path));
  // Rewrites the file in place, one chunk per call. An empty block is skipped, and a failing
  // command still throws although its output is discarded.
  auto set = [&](const char* what, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    WriteBytes(path + ".block", bytes);
    Run(std::string("webpmux -set ") + what + " " + Quote(path + ".block") + " " + Quote(path) + " -o " +
        Quote(path) + " >/dev/null 2>&1");
  };
  // webpmux takes the EXIF chunk without the JPEG marker's name.
  set("exif", blocks.exif.size() > 6 ? std::vector<uint8_t>(blocks.exif.begin() + 6, blocks.exif.end())
                                     : std::vector<uint8_t>());
  set("icc", blocks.icc);
  set("xmp", std::vector<uint8_t>(blocks.xmp.begin(), blocks.xmp.end()));
  return path;
}

// Walks the segments from behind the two-byte start marker up to the start of the scan, so
// compressed data is never searched.
std::vector<Segment> AppSegments(const std::vector<uint8_t>& jpeg) {
  std::vector<Segment> segments;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    const int marker = jpeg[at + 1];
    // The length is stored high byte first and counts its own two bytes: 00 10 is 16, which leaves
    // 14 bytes of payload.
    const size_t length = jpeg[at + 2] << 8 | jpeg[at + 3];
    // A length that cannot be right ends the walk, and the segments found so far are returned.
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    if (marker >= 0xE0 && marker <= 0xEF)
      segments.push_back(
          {marker - 0xE0, std::vector<uint8_t>(jpeg.begin() + static_cast<long>(at + 4),
                                               jpeg.begin() + static_cast<long>(at + 2 + length))});
    at += 2 + length;
  }
  return segments;
}
