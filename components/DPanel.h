// TDropPanel: a panel that accepts files dropped from a file manager.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Panel.h"

class TDropPanel : public TPanel {
  Q_OBJECT
 public:
  explicit TDropPanel(QWidget* parent = nullptr);
};
