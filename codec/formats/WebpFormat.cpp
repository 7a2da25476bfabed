// SPDX-License-Identifier: GPL-3.0-or-later
#include "Formats.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>

namespace formats {

namespace {

// Writes and reads WebP with libwebp. Encoding checks the picture, sets up the configuration,
// imports the pixels and collects the bitstream in memory; WithMetadata then wraps that stream
// with the source's profile, EXIF and XMP if there are any. Decoding gets the pixels through the
// simple decoder and looks up the ICC profile separately through the demuxer. Library objects sit
// in unique_ptrs, so a throw at any step releases them.
constexpr int kMaxSide = WEBP_MAX_DIMENSION;  // 16383
constexpr int kDefaultMethod = 4;             // cwebp -m

std::string EncodeFailure(WebPEncodingError code) {
  switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "WebP: out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "WebP holds at most 16383 pixels a side";
    // Three separate limits share one message, since to a user they all mean that the coded
    // picture is too big.
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "WebP: the picture codes to more than the format holds";
    default: return "WebP: the encoder failed (error " + std::to_string(int(code)) + ")";
  }
}

using PictureFree = ReleaseWith<WebPPictureFree>;
using WriterFree = ReleaseWith<WebPMemoryWriterClear>;
using MuxFree = ReleaseWith<WebPMuxDelete>;
using DemuxFree = ReleaseWith<WebPDemuxDelete>;

// The bitstream with the ICC, EXIF and XMP chunks the source carries, in an extended
// file.
std::vector<uint8_t> WithMetadata(const WebPMemoryWriter& stream, const Options& options) {
  const std::vector<uint8_t> exif = BareExif(options), xmp = BareXmp(options);
  const std::vector<uint8_t> noIcc;
  // A reference, not a copy: noIcc exists so that it has something to bind to when there are no
  // markers.
  const std::vector<uint8_t>& icc = options.markers ? options.markers->icc : noIcc;
  // With nothing to attach, the encoder's bytes are returned as they are, without a mux.
  if (exif.empty() && icc.empty() && xmp.empty()) return {stream.mem, stream.mem + stream.size};
  std::unique_ptr<WebPMux, MuxFree> mux(WebPMuxNew());
  if (!mux) throw Error("WebP: out of memory");
  const WebPData image = {stream.mem, stream.size};
  // The last argument 0 makes the mux point at the data instead of copying it, so the stream and
  // the metadata blocks must live until the assembly is done.
  bool ok = WebPMuxSetImage(mux.get(), &image, 0) == WEBP_MUX_OK;
  if (ok && !icc.empty()) {
    const WebPData chunk = {icc.data(), icc.size()};
    ok = WebPMuxSetChunk(mux.get(), "ICCP", &chunk, 0) == WEBP_MUX_OK;
  }
  for (const auto& [name, block] : {std::pair<const char*, const std::vector<uint8_t>*>{"EXIF", &exif}, {"XMP ", &xmp}}) {
    // After a failure the remaining chunks are skipped and ok stays false until the check below.
    if (!ok || block->empty()) continue;
    const WebPData chunk = {block->data(), block->size()};
    ok = WebPMuxSetChunk(mux.get(), name, &chunk, 0) == WEBP_MUX_OK;
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  if (!ok || WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) throw Error("WebP: the metadata cannot be written");
  // The assembled bytes belong to the library, so they are copied out before being cleared.
  std::vector<uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return bytes;
}

// WebP through libwebp: cwebp's quality and method; ICC profile, EXIF and XMP in their
// chunks.
class Webp final : public Format {
 public:
  Webp() : Format(Kind::Webp, "webp", "WebP", ".webp") {}
  std::vector<uint8_t> Encode(const QImage& picture, const Options& options) const override;
  Decoded Decode(const uint8_t* data, size_t size) const override;

 protected:
  std::string SizeRefusal(int width, int height) const override;
};

}  // namespace

std::string Webp::SizeRefusal(int width, int height) const {
  if (width > kMaxSide || height > kMaxSide) return "WebP holds at most 16383 pixels a side";
  return {};
}

std::vector<uint8_t> Webp::Encode(const QImage& picture, const Options& options) const {
  const std::string refusal = Refusal(picture, options);
  if (!refusal.empty()) throw Error(refusal);
  WebPConfig config;
  // Fails when the header compiled against and the library loaded have incompatible interfaces.
  if (!WebPConfigInit(&config)) throw Error("WebP: the library does not match its header");
  config.quality = WebpQuality(options.quality);
  config.method = options.webpMethod.value_or(kDefaultMethod);
  // cwebp's default: one thread, and the bytes never depend on it.
  config.thread_level = 0;
  if (!WebPValidateConfig(&config)) throw Error("WebP: invalid options");

  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  WebPPicture raw;
  if (!WebPPictureInit(&raw)) throw Error("WebP: the library does not match its header");
  raw.width = rgb.width();
  raw.height = rgb.height();
  // The struct itself is on the stack; the deleter frees only the pixel memory that libwebp
  // attaches to it.
  std::unique_ptr<WebPPicture, PictureFree> frame(&raw);
  // The stride is passed because rows are padded: 5 pixels are 15 bytes in a row of 16.
  if (!WebPPictureImportRGB(frame.get(), rgb.constBits(), int(rgb.bytesPerLine())))
    throw Error("WebP: out of memory");
  WebPMemoryWriter sink;
  WebPMemoryWriterInit(&sink);
  // Likewise owns only the memory inside sink. WithMetadata copies from it before it is cleared on
  // return.
  std::unique_ptr<WebPMemoryWriter, WriterFree> writer(&sink);
  frame->writer = WebPMemoryWrite;
  frame->custom_ptr = writer.get();
  if (!WebPEncode(&config, frame.get())) throw Error(EncodeFailure(frame->error_code));
  return WithMetadata(*writer, options);
}

Decoded Webp::Decode(const uint8_t* data, size_t size) const {
  int width = 0, height = 0;
  // Reads only the header, to learn the size of the picture to allocate; damage further on shows
  // up when the pixels are decoded.
  if (!WebPGetInfo(data, size, &width, &height)) throw Error("WebP: not a WebP file, or a damaged one");
  Decoded decoded;
  QImage rgb(width, height, QImage::Format_RGB888);
  if (rgb.isNull()) throw Error("WebP: out of memory");
  if (!WebPDecodeRGBInto(data, size, rgb.bits(), size_t(rgb.sizeInBytes()), int(rgb.bytesPerLine())))
    throw Error("WebP: the file is damaged");
  decoded.picture = rgb.convertToFormat(QImage::Format_BGR888);
  const WebPData whole = {data, size};
  // The pixels are already decoded, so if the demuxer cannot be made the picture is still
  // returned, with an empty profile.
  std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&whole));
  WebPChunkIterator chunk;
  // Chunks are counted from 1, so this asks for the first profile.
  if (demux && WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    // Copied, because the iterator only points at the chunk and is released next.
    decoded.icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return decoded;
}

const Format& WebpFormat() {
  // One instance, made on first use and shared by all callers; it holds no state that encoding or
  // decoding changes.
  static const Webp format;
  return format;
}

}  // namespace formats
