#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every option that `lumesa --help` and `lumesa-cli --help` list is in the program's
# manual page, and each of lumesa-cli's in its bash completion, so that a new option
# fails here until both describe it.
#   options-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
faults=0

# The options a help text names: a dash or two and a word, not inside a word (3-norm).
options_of() {
  "$@" --help | grep -oE '(^|[^[:alnum:]_-])--?[a-z][a-z0-9-]*' | sed -E 's/^[^-]+//' | sort -u
}
# Whether FILE names OPTION as a word; roff writes a dash as \-.
names() {
  sed 's/\\-/-/g' "$1" | grep -E -- "(^|[^[:alnum:]_-])$2([^[:alnum:]_-]|\$)" >/dev/null
}
check() {
  local what=$1 file=$2 option
  shift 2
  local -a found
  mapfile -t found < <(options_of "$@")
  [ ${#found[@]} -ge 2 ] || { echo "FAIL: no options read from $* --help"; faults=1; }
  for option in "${found[@]}"; do
    names "$file" "$option" || { echo "FAIL: $what lacks $option"; faults=1; }
  done
}

check "lumesa(1)" "$source/man/lumesa.1" env -u DISPLAY -u WAYLAND_DISPLAY "$build/lumesa"
check "lumesa-cli(1)" "$source/man/lumesa-cli.1" "$build/lumesa-cli"
check "lumesa-cli's completion" "$source/dist/lumesa-cli.bash-completion" "$build/lumesa-cli"
[ $faults = 0 ] || exit 1
echo "PASS: the manual pages and the completion name every option"
