#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages into packages/ (Release builds in build-pkg-<arch>/):
#   amd64          liblcdboard-dev, lcdboard-sim (the simulated board and the replay tool)
#   arm64, armhf   liblcdboard-dev, lcdboard-pi (the programs for the Raspberry Pi), cross-built
#
#   tools/package.sh               every architecture this machine builds for
#   tools/package.sh amd64 arm64   only those
# LCD_WARNINGS_AS_ERRORS=ON makes warnings errors in these builds too (the install stage's check);
# a packager's build leaves it off.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
tools/install-deps.sh --build
source tools/jobs.sh
native=$(dpkg --print-architecture)
if [ $# -eq 0 ]; then
  if [ "$native" = amd64 ]; then set -- amd64 arm64 armhf; else set -- "$native"; fi
fi
out=$top/packages
mkdir -p "$out"

# Debian's hardening flags for the architecture, without -g: the packages carry no debug data.
buildflags() {  # ARCH NAME
  DEB_HOST_ARCH=$1 DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$2" |
    sed -E 's/(^| )-g( |$)/ /'
}

for arch in "$@"; do
  # The preset "package" (Release, /usr, no tests) in build-pkg-<arch>/.
  export LCD_PACKAGE_ARCH=$arch
  build=build-pkg-$arch
  multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  options=(--preset package "-DCMAKE_INSTALL_LIBDIR=lib/$multiarch"
    "-DCMAKE_COMPILE_WARNING_AS_ERROR=${LCD_WARNINGS_AS_ERRORS:-OFF}"
    "-DCMAKE_C_FLAGS=$(buildflags "$arch" CPPFLAGS) $(buildflags "$arch" CFLAGS)"
    "-DCMAKE_CXX_FLAGS=$(buildflags "$arch" CPPFLAGS) $(buildflags "$arch" CXXFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$(buildflags "$arch" LDFLAGS)")
  if [ "$arch" != "$native" ]; then
    # In a subshell, so that one architecture's settings do not reach the next.
    (
      source tools/cross-setup.sh "$arch" >/dev/null
      cmake "${options[@]}" -DCMAKE_TOOLCHAIN_FILE="$top/tools/toolchains/$triplet.cmake" >/dev/null
    )
  else
    cmake "${options[@]}" >/dev/null
  fi
  cmake --build --preset package "${build_jobs[@]}"
  # dpkg-shlibdeps looks up the libraries of the packages' architecture.
  (cd "$build" && DEB_HOST_ARCH=$arch cpack -G DEB -B "$top/$build/cpack" >/dev/null)
  rm -f "$out"/*_"$arch".deb
  for deb in "$build"/cpack/*.deb; do
    mv "$deb" "$out/"
    echo "packages/$(basename "$deb")"
  done
done
