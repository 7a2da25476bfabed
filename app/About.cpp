// SPDX-License-Identifier: GPL-3.0-or-later
#include "About.h"

#include <jpeglib.h>
#include <png.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>

#include "CommandLine.h"
#include "SourceMetadata.h"
#include "Ui.h"

namespace {
// The installed copy first, then the one of the source tree the program was built from.
QString ReadmeLocation() {
  const QString installed =
      QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(LUMESA_README_FROM_BIN));
  if (QFileInfo::exists(installed)) return installed;
  if (QFileInfo::exists(LUMESA_SOURCE_README)) return QStringLiteral(LUMESA_SOURCE_README);
  return QCoreApplication::translate("About", "lumesa のソースの README.md");
}

QString JpegLibraryVersion() {
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
  const int n = LIBJPEG_TURBO_VERSION_NUMBER;
  return QString("libjpeg-turbo %1.%2.%3").arg(n / 1000000).arg(n / 1000 % 1000).arg(n % 1000);
#else
  return QString("libjpeg %1").arg(JPEG_LIB_VERSION);
#endif
}
}  // namespace

QString AboutText() {
  // The version is the one `lumesa --version` prints.
  const QString version = QString::fromStdString(VersionText()).trimmed();
  const QStringList libraries = {
      QString("Qt %1 (Qt Widgets, Qt Charts)").arg(qVersion()),
      JpegLibraryVersion(),
      QString("libpng %1").arg(QString::fromLatin1(png_get_libpng_ver(nullptr))),
      QString("Exiv2 %1").arg(QString::fromStdString(metadata::LibraryVersion())),
  };
  return version + "\n" + QCoreApplication::translate("About", "JPEG の圧縮を目で確かめるためのツール") +
         "\n\n" +
         QCoreApplication::translate(
             "About",
             "ライセンス: GNU GPL バージョン 3 以降 (GPL-3.0-or-later)。プラグインのインターフェースと"
             "同梱のプラグインは MIT ライセンスです。") +
         "\n\n" + QCoreApplication::translate("About", "使っているライブラリ:") + "\n" +
         libraries.join("\n") + "\n\n" +
         QCoreApplication::translate("About", "説明書: %1").arg(ReadmeLocation());
}

void ShowAbout(QWidget* parent) {
  QMessageBox box(QMessageBox::Information, QCoreApplication::translate("About", "lumesa について"),
                  AboutText(), QMessageBox::Ok, parent);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  CurrentUi().RunModal(box);
}
