// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel half of the real-window test (window-test.sh):
//   e2e_check make SOURCE.png SOURCE.ppm   writes the test picture in both formats
//   e2e_check check SHOT.png SOURCE.png REFERENCE.ppm
// finds the picture in the screenshot of the window: the left pane must show the
// source exactly, the right pane the reference JPEG's decoded pixels.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <QImage>
#include <QPoint>

namespace {

constexpr int kWidth = 160, kHeight = 120;
// The JPEG is decoded by the program and by djpeg with the same library settings;
// allow for rounding in the display path only.
constexpr int kTolerance = 2;

// Top half: solid blocks and a gradient, which survive JPEG almost unchanged; bottom
// half: a one-pixel red/blue checkerboard, which colour subsampling turns to purple.
QImage MakePicture() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      QRgb c;
      if (y >= kHeight / 2) c = (x + y) % 2 ? qRgb(230, 20, 20) : qRgb(20, 20, 230);
      else if (y < 16) c = qRgb(x * 255 / (kWidth - 1), 128, 255 - x * 255 / (kWidth - 1));
      else c = (x / 40) % 2 ? qRgb(250, 240, 30) : qRgb(30, 160, 60);
      image.setPixel(x, y, c);
    }
  }
  return image;
}

int Diff(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

bool MatchesAt(const QImage& shot, const QImage& picture, QPoint at, int tolerance) {
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (Diff(shot.pixel(at.x() + x, at.y() + y), picture.pixel(x, y)) > tolerance) return false;
  return true;
}

std::optional<QPoint> Find(const QImage& shot, const QImage& picture, int fromX, int tolerance) {
  for (int y = 0; y + picture.height() <= shot.height(); ++y)
    for (int x = fromX; x + picture.width() <= shot.width(); ++x)
      if (MatchesAt(shot, picture, {x, y}, tolerance)) return QPoint(x, y);
  return std::nullopt;
}

int Check(const char* shotPath, const char* sourcePath, const char* referencePath) {
  const QImage shot = QImage(shotPath).convertToFormat(QImage::Format_RGB32);
  const QImage source = QImage(sourcePath).convertToFormat(QImage::Format_RGB32);
  const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
  if (shot.isNull() || source.isNull() || reference.size() != source.size()) {
    std::fprintf(stderr, "cannot read the screenshot or the pictures\n");
    return 2;
  }
  // The fixture must tell the panes apart: the JPEG differs visibly from the source.
  int changed = 0;
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x) changed += Diff(source.pixel(x, y), reference.pixel(x, y)) > 8;
  if (changed < source.width() * source.height() / 4) {
    std::fprintf(stderr, "the reference JPEG hardly differs from the source (%d pixels)\n", changed);
    return 2;
  }
  const auto left = Find(shot, source, 0, 0);
  if (!left) {
    std::fprintf(stderr, "the source picture is not shown exactly anywhere in the window\n");
    return 1;
  }
  const auto right = Find(shot, reference, left->x() + source.width(), kTolerance);
  if (!right) {
    std::fprintf(stderr, "the JPEG is not shown right of the source (left pane at %d,%d)\n", left->x(), left->y());
    return 1;
  }
  if (right->y() != left->y() || right->x() < shot.width() / 2) {
    std::fprintf(stderr, "the panes are misplaced: left at %d,%d, right at %d,%d in a %dx%d window\n", left->x(),
                 left->y(), right->x(), right->y(), shot.width(), shot.height());
    return 1;
  }
  std::printf("left pane at %d,%d; right pane at %d,%d\n", left->x(), left->y(), right->x(), right->y());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "make") {
    const QImage picture = MakePicture();
    return picture.save(argv[2], "PNG") && picture.save(argv[3], "PPM") ? 0 : 2;
  }
  if (argc == 5 && std::string(argv[1]) == "check") return Check(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "usage: e2e_check make SOURCE.png SOURCE.ppm | check SHOT.png SOURCE.png REFERENCE.ppm\n");
  return 2;
}
