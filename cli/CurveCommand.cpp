// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli curve: the file's size at every quality, and its scores on request.
#include <QImage>
#include <cstdio>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "Curve.h"
#include "Encode.h"
#include "Encoder.h"
#include "Reader.h"
#include "Report.h"

// The command line is built on the engine: its reader, encoder and report.
using namespace batch;

int RunCurve(const CliArguments& arguments, PictureReader& reader) {
  const std::string& path = arguments.inputs[0];
  QImage picture;
  std::shared_ptr<const colour::ColourSpace> colour;
  std::string reason;
  if (!reader.Read(path, picture, reason, 0, &colour)) {
    Complain("cannot read " + path + ": " + reason);
    return 1;
  }
  if (const std::string note = ColourNote(colour); !note.empty()) Complain(path + ": " + note);
  const int threads = Workers(arguments.jobs);
  struct Point {
    int64_t bytes = -1;
    Scored scores;
  };
  std::vector<Point> points(100);
  jpegcodec::Options options = arguments.options;
  options.markers = MarkersFor(path, arguments.keepMetadata, colour);
  try {
    if (arguments.fileFormat.kind != formats::Kind::Jpeg) {
      // Every quality encoded whole: these formats have no shortcut to a size.
      formats::Options asked = arguments.fileFormat;
      asked.markers = options.markers;
      const formats::Format& format = formats::FormatOf(asked.kind);
      const std::string refusal = format.Refusal(picture, asked);
      if (!refusal.empty()) throw formats::Error(refusal);
      ForEachIndex(points.size(), threads, [&](size_t i, int) {
        formats::Options each = asked;
        each.quality = static_cast<int>(i) + 1;
        const std::vector<uint8_t> file = format.Encode(picture, each);
        points[i].bytes = static_cast<int64_t>(file.size());
        if (arguments.score) points[i].scores = Score(picture, file, colour, nullptr, asked.kind);
      });
    } else if (arguments.score) {
      // Scores need each JPEG itself, which gives its size too.
      ForEachIndex(points.size(), threads, [&](size_t i, int) {
        jpegcodec::Options each = options;
        each.quality = static_cast<int>(i) + 1;
        const std::vector<uint8_t> jpeg = EncodeAsTheWindow(picture, each);
        points[i].bytes = static_cast<int64_t>(jpeg.size());
        points[i].scores = Score(picture, jpeg, colour);
      });
    } else {
      // The window's curve gives the sizes.
      judge::Control control;
      control.threads = threads;
      const std::vector<judge::CurvePoint> curve = judge::ComputeCurve(picture, options, {}, control);
      for (int quality = 1; quality <= 100; ++quality) points[quality - 1].bytes = curve.at(quality).bytes;
    }
  } catch (const std::bad_alloc&) {
    Complain("curve of " + path + ": not enough memory");
    return 1;
  } catch (const std::exception& e) {
    Complain("curve of " + path + ": " + e.what());
    return 1;
  }

  Report report;
  report.columns = {"quality", "bytes"};
  if (arguments.score) report.columns.insert(report.columns.end(), {"ssimulacra2", "butteraugli", "psnr"});
  for (size_t i = 0; i < points.size(); ++i) {
    std::vector<Cell> row = {IntegerCell(static_cast<int64_t>(i) + 1), IntegerCell(points[i].bytes)};
    if (arguments.score) {
      row.push_back(NumberCell(points[i].scores.ssimulacra2, 2));
      row.push_back(NumberCell(points[i].scores.butteraugli, 3));
      row.push_back(NumberCell(points[i].scores.psnr, 2));
    }
    report.rows.push_back(std::move(row));
  }
  // Plain lines, a quality each, for scripts that read "quality bytes".
  return PrintAndClose(FormatReport(report, arguments.format, true)) ? 0 : 1;
}
