// SPDX-License-Identifier: GPL-3.0-or-later
// The size curve and the quality search in the 判定 menu.
#include <QAction>
#include <QMenu>

#include "CurveTools.h"
#include "Form.h"
#include "Ui.h"

void TForm1::BuildCurveMenu() {
  CurveTools = std::make_unique<TCurveTools>(*this);
  CurveTools->CurveAction = Judge1->addAction(tr("サイズ曲線(&C)..."));
  CurveTools->SearchAction = Judge1->addAction(tr("画質を探す(&Q)..."));
  connect(CurveTools->CurveAction, &QAction::triggered, this, [this] { HandleEvent([this] { CurveTools->ShowCurve(); }); });
  connect(CurveTools->SearchAction, &QAction::triggered, this,
          [this] { HandleEvent([this] { CurveTools->ShowSearch(); }); });
  // Both need a picture: an empty window offers neither.
  auto enable = [this] {
    for (QAction* item : {CurveTools->CurveAction, CurveTools->SearchAction})
      item->setEnabled(PreviewExists());
  };
  connect(this, &TForm1::PreviewChanged, CurveTools.get(), enable);
  enable();
}
