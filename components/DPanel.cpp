// SPDX-License-Identifier: GPL-3.0-or-later
#include "DPanel.h"

#include <unistd.h>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "Ui.h"

namespace {
// A file: URL names a file on this machine when it has no host, "localhost" or our
// own host name.
bool IsThisHost(const QString& host) {
  if (host.isEmpty() || host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
  char own[256] = {};
  if (::gethostname(own, sizeof own - 1) != 0) return false;
  return host.compare(QString::fromLocal8Bit(own), Qt::CaseInsensitive) == 0;
}

// A drop is taken as a copy (or a link), never as a move: a file manager that is
// told its file was moved deletes it.
bool AcceptAsCopy(QDropEvent* event) {
  if (event->possibleActions() & Qt::CopyAction) {
    event->setDropAction(Qt::CopyAction);
  } else if (event->possibleActions() & Qt::LinkAction) {
    event->setDropAction(Qt::LinkAction);
  } else {
    event->ignore();
    return false;
  }
  event->accept();
  return true;
}
}  // namespace

TDropPanel::TDropPanel(QWidget* parent) : TPanel(parent) { setAcceptDrops(false); }

TDropPanel::~TDropPanel() = default;

bool TDropPanel::GetDragDropAccept() const { return accept_; }

void TDropPanel::SetDragDropAccept(bool Value) {
  setAcceptDrops(Value);
  accept_ = Value;
}

std::vector<AnsiString> TDropPanel::LocalFileNames(const QMimeData* data) {
  std::vector<AnsiString> names;
  if (!data || !data->hasUrls()) return names;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile() || !IsThisHost(url.host())) continue;
    // Decoded from the encoded form so that a name that is not UTF-8 keeps its bytes.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A NUL would cut the name the system sees, so the file opened would not be
    // the one whose name was judged.
    if (!path.startsWith('/') || path.contains('\0')) continue;
    names.emplace_back(path.constData(), static_cast<size_t>(path.size()));
  }
  return names;
}

void TDropPanel::dragEnterEvent(QDragEnterEvent* event) {
  // The list is read once per drag: every read may be a round trip to the source.
  dragHasFiles_ = !LocalFileNames(event->mimeData()).empty();
  if (!dragHasFiles_ || !AcceptAsCopy(event)) event->ignore();
}

void TDropPanel::dragMoveEvent(QDragMoveEvent* event) {
  if (!dragHasFiles_ || !AcceptAsCopy(event)) event->ignore();
}

void TDropPanel::dropEvent(QDropEvent* event) { mDropFiles(event); }

void TDropPanel::mDropFiles(QDropEvent* event) {
  std::vector<AnsiString> names = LocalFileNames(event->mimeData());
  if (names.empty() || !AcceptAsCopy(event)) {
    event->ignore();
    return;
  }
  // The drag source waits until the drop event returns; a load (or its error box)
  // must not keep it waiting, so the handler runs once the drop is over.
  QMetaObject::invokeMethod(
      this, [this, names = std::move(names)] { RaiseDropFiles(names); }, Qt::QueuedConnection);
}

void TDropPanel::RaiseDropFiles(const std::vector<AnsiString>& names) {
  if (!OnDropFiles) return;
  const TDropFilesEvent handler = OnDropFiles;
  HandleEvent([&] { handler(this, static_cast<int>(names.size()), names.data()); });
}
