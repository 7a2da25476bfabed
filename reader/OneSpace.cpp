// SPDX-License-Identifier: GPL-3.0-or-later
#include "OneSpace.h"

#include <stdexcept>

namespace {
// A null space counts as sRGB, so code past a false result may dereference the pointer.
bool IsSrgb(const std::shared_ptr<const colour::ColourSpace>& space) { return !space || space->IsSrgb(); }

// A failed conversion throws before the picture is assigned, so its pixels and space still belong
// together.
void ToSrgb(PictureInSpace& picture) {
  if (IsSrgb(picture.space)) {
    picture.space.reset();
    return;
  }
  const QImage stored = picture.image.convertToFormat(QImage::Format_BGR888);
  QImage shown(stored.size(), QImage::Format_BGR888);
  // Grey pictures hold their value three times; the blue byte stands for it.
  const colour::Layout layout = picture.space->Channels() == 1 ? colour::Layout::GreyAsBgr8 : colour::Layout::Bgr8;
  // The null test comes first, so a failed allocation never reaches the conversion.
  if (shown.isNull() || !picture.space->ToSrgb8(layout, stored.constBits(), stored.bytesPerLine(), shown.bits(),
                                                shown.bytesPerLine(), stored.width(), stored.height()))
    throw std::runtime_error("the picture's color space cannot convert it");
  picture.image = shown;
  picture.space.reset();
}
}  // namespace

bool SameSpace(const std::shared_ptr<const colour::ColourSpace>& a,
               const std::shared_ptr<const colour::ColourSpace>& b) {
  // Past this line neither pointer is null.
  if (IsSrgb(a) || IsSrgb(b)) return IsSrgb(a) && IsSrgb(b);
  return a->Channels() == b->Channels() && a->Profile() == b->Profile();
}

void IntoOneSpace(PictureInSpace& a, PictureInSpace& b) {
  if (SameSpace(a.space, b.space)) {
    // A null space and an explicit sRGB one also agree, so b takes a's pointer.
    b.space = a.space;
    return;
  }
  // A picture already in sRGB keeps its pixels; if b throws, a stays converted.
  ToSrgb(a);
  ToSrgb(b);
}
