# SPDX-License-Identifier: MIT
# Sourced by the scripts that cross-build for Raspberry Pi OS:  source tools/cross-setup.sh ARCH
# (ARCH arm64 or armhf; run from the top folder). Installs what is missing through
# tools/install-deps.sh: Debian's cross compiler and qemu-user-static, and, through Debian
# multiarch, the target's builds of the libraries (lib*-dev) in tools/packages.txt; registers
# qemu with binfmt_misc. Sets arch, triplet and qemu_arch.
case ${1:-} in
arm64 | armhf) ;;
*)
  echo "usage: $0 arm64|armhf" >&2
  exit 2
  ;;
esac
arch=$1
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

tools/install-deps.sh
# The GNU triplet and CPU of the Debian architecture, as dpkg knows them.
triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
qemu_arch=$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)

# The build machine's tools, then the target's libraries: each lib*-dev of tools/packages.txt
# but the compiler runtimes (clang's, for the fuzzing stage, which runs on the build machine).
mapfile -t libraries < <(sed -n -E 's/^\s*(lib[^[:space:]#]*-dev)\s*$/\1/p' tools/packages.txt |
  grep -v '^libclang-rt-')
[[ " ${libraries[*]} " == *" libbcm2835-dev "* ]] || libraries+=(libbcm2835-dev)
tools/install-deps.sh "g++-$triplet" qemu-user-static "libc6:$arch" "libstdc++6:$arch" \
  "${libraries[@]/%/:$arch}"

# Tests start target programs as child processes: the kernel hands those to qemu through
# binfmt_misc (the register is mounted and filled the way systemd-binfmt does at boot).
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/register" ]; then
  $sudo mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
fi
if [ -e "$binfmt/register" ] && [ ! -e "$binfmt/qemu-$qemu_arch" ]; then
  $sudo sh -c "cat /usr/lib/binfmt.d/qemu-$qemu_arch.conf > $binfmt/register" 2>/dev/null || true
fi
if [ ! -e "$binfmt/qemu-$qemu_arch" ]; then
  echo "warning: binfmt_misc is not available here; tests that start $arch programs as child" \
    "processes cannot run them" >&2
fi
# The target's loader and libraries are found at their multiarch paths; a loader prefix would
# hang forked children under qemu 7.2.
unset QEMU_LD_PREFIX
