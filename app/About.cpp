// SPDX-License-Identifier: GPL-3.0-or-later
#include "About.h"

#include <jpeglib.h>
#include <jxl/decode.h>
#include <lcms2.h>
#include <png.h>
#include <zlib.h>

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
// The installed README beside the program, then the one of the system's install; the
// source tree's only for the program in its own build tree. A copy elsewhere is told
// where to look.
QString ReadmeLocation() {
  const QDir bin(QCoreApplication::applicationDirPath());
  const QString installed = QDir::cleanPath(bin.filePath(LUMESA_README_FROM_BIN));
  if (QFileInfo::exists(installed)) return installed;
  if (QFileInfo::exists(LUMESA_INSTALLED_README)) return QStringLiteral(LUMESA_INSTALLED_README);
  if (QFileInfo(bin.path()).canonicalFilePath() == QFileInfo(LUMESA_BUILD_BIN).canonicalFilePath() &&
      QFileInfo::exists(LUMESA_SOURCE_README))
    return QStringLiteral(LUMESA_SOURCE_README);
  return QCoreApplication::translate("About", "man lumesa、または lumesa のソースの README.md");
}

// A version packed as major × 1000000 + minor × 1000 + patch.
QString Dotted(uint32_t packed) {
  return QString("%1.%2.%3").arg(packed / 1000000).arg(packed / 1000 % 1000).arg(packed % 1000);
}

QString JpegLibraryVersion() {
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
  return "libjpeg-turbo " + Dotted(LIBJPEG_TURBO_VERSION_NUMBER);
#else
  return QString("libjpeg %1").arg(JPEG_LIB_VERSION);
#endif
}

// Little CMS gives 2140 for 2.14.
QString LcmsVersion() {
  const int n = cmsGetEncodedCMMversion();
  return QString("Little CMS %1.%2").arg(n / 1000).arg(n / 10 % 100);
}

// A library known only by the version it was built against; empty: none found then.
QString Built(const char* name, const char* version) {
  return QString::fromLatin1(version).isEmpty()
             ? QString()
             : QCoreApplication::translate("About", "%1 %2（ビルド時）").arg(QString::fromLatin1(name), version);
}
}  // namespace

QString AboutText() {
  // The version is the one `lumesa --version` prints.
  const QString version = QString::fromStdString(VersionText()).trimmed();
  // What the program loads, with the versions the libraries report now where they can.
  QStringList libraries = {
      QString("Qt %1 (Qt Widgets, Qt Charts)").arg(qVersion()),
      JpegLibraryVersion(),
      QString("libpng %1").arg(QString::fromLatin1(png_get_libpng_ver(nullptr))),
      QString("zlib %1").arg(QString::fromLatin1(zlibVersion())),
      QString("Exiv2 %1").arg(QString::fromStdString(metadata::LibraryVersion())),
      LcmsVersion(),
      "libjxl " + Dotted(JxlDecoderVersion()) + " (Butteraugli)",
      Built("Highway", LUMESA_HWY_VERSION),
      Built("libseccomp", LUMESA_SECCOMP_VERSION),
  };
  // The plug-ins run in a helper of their own: their libraries as the build found them.
  QStringList plugins = {Built("libwebp", LUMESA_WEBP_VERSION), Built("libtiff", LUMESA_TIFF_VERSION),
                         Built("giflib", LUMESA_GIF_VERSION),   Built("libheif", LUMESA_HEIF_VERSION),
                         Built("libjxl", LUMESA_JXL_VERSION)};
  if (LUMESA_NETPBM) plugins << QString("libnetpbm");
  libraries.removeAll(QString());
  plugins.removeAll(QString());
  QString text = version + "\n" + QCoreApplication::translate("About", "JPEG の圧縮を目で確かめるためのツール") +
                 "\n\n" +
                 QCoreApplication::translate(
                     "About",
                     "ライセンス: GNU GPL バージョン 3 以降 (GPL-3.0-or-later)。プラグインのインターフェースと"
                     "同梱のプラグインは MIT ライセンスです。") +
                 "\n\n" + QCoreApplication::translate("About", "使っているライブラリ:") + "\n" + libraries.join("\n");
  if (!plugins.isEmpty())
    text += "\n\n" + QCoreApplication::translate("About", "同梱のプラグインが使うライブラリ:") + "\n" + plugins.join("\n");
  return text + "\n\n" + QCoreApplication::translate("About", "説明書: %1").arg(ReadmeLocation());
}

void ShowAbout(QWidget* parent) {
  QMessageBox box(QMessageBox::Information, QCoreApplication::translate("About", "lumesa について"),
                  AboutText(), QMessageBox::Ok, parent);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  CurrentUi().RunModal(box);
}
