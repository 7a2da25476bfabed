#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed programs at work, as a user without settings of their own runs them:
# lumesa answers --version without a display; lumesa-cli gives the same version, encodes
# a picture and scores the JPEG against it, and reads a format of the shipped plug-ins
# (through the plug-in helper). Used for cmake --install, the unpacked package and the
# package installed with apt.
#   run-installed.sh PREFIX    (PREFIX/bin/lumesa)
set -euo pipefail
bin=$1/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/lumesa-run-installed-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# A home of its own: the caller's settings could name another plug-in folder.
export HOME=$work/home
unset XDG_CONFIG_HOME DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

version=$("$bin/lumesa" --version) || fail "lumesa --version failed"
[[ $version == "lumesa "?* ]] || fail "lumesa --version answered '$version'"
cli_version=$("$bin/lumesa-cli" --version) || fail "lumesa-cli --version failed"
[ "$cli_version" = "lumesa-cli ${version#lumesa }" ] ||
  fail "lumesa-cli --version answered '$cli_version', lumesa '$version'"

# A picture with some detail, and the same as PPM, which only a plug-in reads.
convert -size 96x64 -depth 8 plasma:fractal -seed 7 "$work/a.png" 2>/dev/null ||
  convert -size 96x64 -depth 8 gradient:red-blue "$work/a.png"
convert "$work/a.png" -depth 8 "$work/a.ppm"
"$bin/lumesa-cli" encode -q 80 "$work/a.png" -o "$work/out" >"$work/encode.txt" ||
  fail "lumesa-cli encode failed: $(cat "$work/encode.txt")"
scores=$("$bin/lumesa-cli" score "$work/a.png" "$work/out/a.jpg") || fail "lumesa-cli score failed"
grep -Eq '^ssimulacra2 [0-9.]+$' <<<"$scores" && grep -Eq '^psnr [0-9.]+$' <<<"$scores" ||
  fail "lumesa-cli score printed: $scores"
plugin=$("$bin/lumesa-cli" score "$work/a.ppm" "$work/a.png" --metrics psnr) ||
  fail "lumesa-cli cannot read a PPM through the installed plug-ins"
[ "$plugin" = "psnr inf" ] || fail "the PPM read through the plug-ins differs from its PNG: $plugin"
echo "PASS: $version runs; lumesa-cli encodes, scores and reads a plug-in format"
