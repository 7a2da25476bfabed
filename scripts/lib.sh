# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/run, scripts/test and scripts/bench: installs what is missing
# (Debian 12 packages) and builds.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Packages the program, its tests and its benchmarks need.
LUMESA_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs libpng-dev zlib1g-dev
  libgtest-dev libbenchmark-dev
  fonts-noto-cjk
  xvfb xauth x11-apps imagemagick xdotool
  # the decoder plug-ins (spi/) and the encoders their tests make pictures with
  libtiff-dev libgif-dev libwebp-dev libheif-dev libjxl-dev libnetpbm-dev
  # the formats judged beside JPEG (libavif encodes with libaom, decodes with dav1d)
  libavif-dev libaom-dev libdav1d-dev libavif-bin
  webp libheif-examples libjxl-tools netpbm
  # scores (Butteraugli through libjxl), the size curve's chart, metadata, the plug-in
  # sandbox, translations, and the converter the batch benchmark measures against
  qt6-charts-dev libqt6opengl6-dev libexiv2-dev libseccomp-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  # the desktop entry's check and the menus' cache that cmake --install refreshes, and
  # the AppStream metadata's check
  desktop-file-utils appstream
  libvips-tools
  # colour spaces
  liblcms2-dev
  # lumesa-cli under a real job runner across two hosts (the second an sshd on 127.0.0.1)
  parallel openssh-server openssh-client
)

# What scripts/package needs beyond that: the Debian package's shared-library
# dependencies, its check, and the manual pages' reader that the check uses.
LUMESA_PACKAGE_TOOLS=(dpkg-dev lintian man-db)

# What scripts/fuzz needs beyond that: clang with its libFuzzer runtime.
LUMESA_FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
  local missing=()
  local pkg
  for pkg in "${LUMESA_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# build DIR BUILD_TYPE [cmake options...]; LUMESA_BUILD_TARGET builds that target alone.
build() {
  local dir=$1 type=$2
  shift 2
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)" ${LUMESA_BUILD_TARGET:+--target "$LUMESA_BUILD_TARGET"}
}

# The test suite built with AddressSanitizer and UndefinedBehaviorSanitizer. -O1 keeps
# the build and the run quick enough for CI; every UB finding stops the program.
SANITIZER_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O1"

build_sanitized() {
  mkdir -p "$1"
  # Linked into every program; its name follows its content, so that a change alters
  # the link command and every program is linked again.
  local source="$ROOT/tests/sanitizers/KeepLibrariesLoaded.c" keep
  keep="$(cd "$1" && pwd)/KeepLibrariesLoaded-$(sha1sum "$source" | cut -c1-12).o"
  [ -f "$keep" ] || cc -c -O1 "$source" -o "$keep"
  build "$1" Debug -DLUMESA_TESTS=ON -DLUMESA_BENCH=OFF \
    -DCMAKE_C_FLAGS="$SANITIZER_FLAGS" -DCMAKE_CXX_FLAGS="$SANITIZER_FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined $keep" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined"
}

# Runtime options for sanitized programs; leaks of third-party libraries are suppressed
# in tests/sanitizers/lsan.supp, each with its reason. No block the program needs comes
# near 3 GB (the largest picture is 768 MB), so a request beyond is a fault, as it is
# for the fuzzers.
sanitizer_environment() {
  export ASAN_OPTIONS="detect_leaks=1:max_allocation_size_mb=3072:detect_stack_use_after_return=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
}
