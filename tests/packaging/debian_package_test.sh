#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CPack builds the Debian package as Debian's tools expect it: the program and the gzipped
# manual page at their places with the right owners and modes, the control fields, Depends as
# dpkg-shlibdeps computes it, a stripped program that plays once unpacked.
# Usage: debian_package_test.sh BUILD_DIR SOURCE_DIR VERSION
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/common.sh"
BuildDir=$1
SourceDir=$2
Version=$3
Arch=$(dpkg --print-architecture)
Deb=$Scratch/out/tilemerge_${Version}_${Arch}.deb

# Under a umask that keeps everything private the folders would be staged private too: the
# package must not carry that to the machines it is installed on.
# shellcheck disable=SC2016 # the inner shell expands them
RunLogged "cpack failed" bash -c 'umask 077 && exec cpack -G DEB --config "$1" -B "$2"' \
    cpack "$BuildDir/CPackConfig.cmake" "$Scratch/out"
[ -f "$Deb" ] || Fail "no $(basename "$Deb") among: $(ls "$Scratch/out")"

ExpectSame "the package contents" "drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/tilemerge
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man6/
-rw-r--r-- root/root ./usr/share/man/man6/tilemerge.6.gz" \
    "$(dpkg-deb -c "$Deb" | awk '{print $1, $2, $6}')"

ExpectSame "the control fields" "tilemerge
$Version
$Arch
games
optional
tilemerge maintainers <maintainers@users.noreply.c-seed-a413f439.example>" \
    "$(dpkg-deb -f "$Deb" Package Version Architecture Section Priority Maintainer |
        sed 's/^[A-Za-z]*: //')"
if [ -z "$(dpkg-deb -f "$Deb" Description | head -n 1)" ] ||
    [ "$(dpkg-deb -f "$Deb" Description | wc -l)" -lt 2 ]; then
    Fail "the description needs a summary and a longer text"
fi

# Computed dependencies carry the least versions the program's symbols need; a list written by
# hand would not. The C++ run-time support is linked into the program, so only the C library.
Depends=$(dpkg-deb -f "$Deb" Depends)
for Library in libc6; do
    grep -qE "(^|, )${Library//+/\\+} \(>= [0-9.]+\)" <<<"$Depends" ||
        Fail "Depends does not name $Library with a version: $Depends"
done

Root=$Scratch/root
dpkg-deb -x "$Deb" "$Root"
Program=$Root/usr/bin/tilemerge
PackagedPage=$Root/usr/share/man/man6/tilemerge.6.gz

! readelf --section-headers "$Program" | grep -qE '\.(symtab|debug_info)' ||
    Fail "the packaged program is not stripped"

# gzip -9n: no name (flags 0), no time stamp (0), best compression (extra flags 2).
ExpectSame "the page's gzip header" "00 00 00 00 00 02" \
    "$(od -An -tx1 -j3 -N6 "$PackagedPage" | xargs)"
gzip -dc "$PackagedPage" | cmp - "$SourceDir/docs/tilemerge.6" ||
    Fail "the packaged manual page is not docs/tilemerge.6"

ExpectStartDrawing "$Program"
echo "Debian package: ok"
