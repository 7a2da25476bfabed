// SPDX-License-Identifier: GPL-3.0-or-later
// TDropPanel: a panel that accepts files dropped from a file manager (text/uri-list)
// and reports each drop once, with the full local paths, through OnDropFiles.
// A drop over any child that does not take drops itself reaches the panel, since Qt
// offers a drag to the widget under the cursor and then to its parents.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Panel.h"
#include "Strings.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

// Sender, number of names, the first of them. The names belong to the panel and
// live until the handler returns.
using TDropFilesEvent = std::function<void(QObject* Sender, int iFiles, const AnsiString* DropFileNames)>;

class TDropPanel : public TPanel {
  Q_OBJECT
  Q_PROPERTY(bool DragDrogAccept READ GetDragDropAccept WRITE SetDragDropAccept)
 public:
  explicit TDropPanel(QWidget* parent = nullptr);
  ~TDropPanel() override;

  bool GetDragDropAccept() const;
  void SetDragDropAccept(bool Value);

  TDropFilesEvent OnDropFiles;

  // The local files a drag carries, as full paths with the system's bytes, in the
  // order of the list. Links to other hosts and anything not a file are left out.
  static std::vector<AnsiString> LocalFileNames(const QMimeData* data);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Takes one drop: copies the names and lets the drag source go; the handler runs
  // from the event loop afterwards.
  void mDropFiles(QDropEvent* event);
  void RaiseDropFiles(const std::vector<AnsiString>& names);

  bool accept_ = false;
  bool dragHasFiles_ = false;  // the drag under way carries a local file
};
