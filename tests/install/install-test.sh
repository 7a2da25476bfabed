#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install into a scratch prefix, then what a desktop needs of it: a valid desktop
# entry whose icon the hicolor theme holds, the MIME cache that offers lumesa for
# pictures ("Open with"), the translation, valid AppStream metadata, the manual pages
# and the completion, the plug-in helper out of the commands' folder, and programs that
# run from there.
#   install-test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/lumesa-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; fail "install failed"; }
rm -f "$prefix.log"
share=$prefix/share
desktop=$share/applications/lumesa.desktop
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
grep -qx 'Icon=lumesa' "$desktop" || fail "the desktop entry names another icon"
for icon in scalable/apps/lumesa.svg 16x16/apps/lumesa.png 48x48/apps/lumesa.png 256x256/apps/lumesa.png; do
  [ -s "$share/icons/hicolor/$icon" ] || fail "no icon $icon"
done
for type in image/png image/jpeg image/tiff; do
  grep -q "^$type=.*lumesa\.desktop" "$share/applications/mimeinfo.cache" || fail "$type is not offered to lumesa"
done
[ -s "$share/lumesa/translations/lumesa_en.qm" ] || fail "no English translation installed"
appstreamcli validate --no-net --pedantic "$share/metainfo/io.github.lumesa.lumesa.metainfo.xml" ||
  fail "the AppStream metadata is not valid"
for page in lumesa lumesa-cli; do
  gzip -t "$share/man/man1/$page.1.gz" || fail "no manual page $page(1)"
done
bash -n "$share/bash-completion/completions/lumesa-cli" || fail "no valid completion for lumesa-cli"
[ -x "$prefix/libexec/lumesa/lumesa-spi-helper" ] && [ ! -e "$prefix/bin/lumesa-spi-helper" ] ||
  fail "the plug-in helper is not in libexec/lumesa alone"
"$(dirname "$0")/run-installed.sh" "$prefix" || fail "the installed programs do not work"
echo "PASS: entry, icons, MIME cache, translation, metadata, manual pages and programs installed"
