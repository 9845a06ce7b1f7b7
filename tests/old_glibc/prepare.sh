#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes ready the runs on Debian 11's C library, glibc 2.31: the library itself, made once and
# kept in CACHE_DIR (make_root.sh), the program from the build's Debian package, and in OUT_DIR
# two commands that keep the process id of what they start, as the tests need for signals and
# job control:
#   OUT_DIR/run PROGRAM ARGUMENT...  runs any program of the build on that library, through its
#                                    own dynamic loader (under EMULATOR, where one is given)
#   OUT_DIR/tilemerge ARGUMENT...    runs the packaged program that way
# Fails unless the C library that the loader gives the program is the one made here, not the
# machine's, and says it is 2.31.
# Usage: prepare.sh CACHE_DIR OUT_DIR PACKAGES_DIR ARCH [EMULATOR]
# ARCH is Debian's name (amd64, arm64); EMULATOR the qemu-user program of a cross build. The
# emulator of the build's own tests is not that: it starts the machine's C library for the target.
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/../packaging/common.sh"
Cache=$1
Out=$2
PackageDir=$3
Arch=$4
Qemu=${5-}

"$(dirname "$0")/make_root.sh" "$Cache" "$Arch"
Root=$Cache/$Arch
Loaders=("$Root"/lib/*-linux-gnu/ld-linux*.so.[0-9])
if [ ${#Loaders[@]} -ne 1 ] || [ ! -e "${Loaders[0]}" ]; then
    Fail "no single dynamic loader in $Root"
fi
Loader=${Loaders[0]}
Libraries=$(dirname "$Loader")

rm -rf "$Out"
mkdir -p "$Out/package"
dpkg-deb --extract "$(ThePackage "$PackageDir" '*.deb')" "$Out/package"
Program=$(find "$Out/package" -type f -name tilemerge -perm -u+x)
[ -n "$Program" ] || Fail "no program tilemerge in the package"

# The loader reads neither the machine's cache of libraries nor its folders first.
printf '#!/bin/sh\nexec %s %s --inhibit-cache --library-path %s "$@"\n' \
    "$Qemu" "$Loader" "$Libraries" >"$Out/run"
printf '#!/bin/sh\nexec %s %s "$@"\n' "$Out/run" "$Program" >"$Out/tilemerge"
chmod +x "$Out/run" "$Out/tilemerge"

Library=$("$Out/run" --list "$Program" | sed -n 's/^[[:space:]]*libc\.so\.6 => \([^ ]*\) .*/\1/p')
[ "$Library" = "$Libraries/libc.so.6" ] ||
    Fail "the program is given the C library '$Library', not $Libraries/libc.so.6"
# The C library, started as a program, says which it is.
Version=$("$Out/run" "$Library" | sed -n 1p)
grep -q 'release version 2\.31\.$' <<<"$Version" || Fail "not glibc 2.31: $Version"
echo "ready: $Version; the packaged program loads $Library"
