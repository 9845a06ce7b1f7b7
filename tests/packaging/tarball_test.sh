#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tarball for Linux with glibc holds one folder, named as the tarball is, with the program,
# its manual page, the README and the licence at the top of it: the program stripped and runnable
# by everyone, the texts those of the sources and readable by everyone. The program plays once
# unpacked.
# Usage: tarball_test.sh BUILD_DIR SOURCE_DIR VERSION PACKAGES_DIR (the build is not used)
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/common.sh"
SourceDir=$2
Version=$3

Tarball=$(ThePackage "$4" '*.tar.gz')
Name=$(basename "$Tarball" .tar.gz)
[[ "$Name" =~ ^tilemerge-$Version-linux-[a-z0-9_]+$ ]] ||
    Fail "the tarball's name is $Name, not tilemerge-$Version-linux-PROCESSOR"

ExpectSame "the tarball's contents" "-rw-r--r-- $Name/LICENSE
-rw-r--r-- $Name/README.md
-rwxr-xr-x $Name/tilemerge
-rw-r--r-- $Name/tilemerge.6" \
    "$(tar -tvzf "$Tarball" | awk '{print $1, $6}' | LC_ALL=C sort -k2)"

tar -xzf "$Tarball" -C "$Scratch"
for Text in LICENSE README.md docs/tilemerge.6; do
    cmp "$SourceDir/$Text" "$Scratch/$Name/$(basename "$Text")" ||
        Fail "$(basename "$Text") in the tarball is not $Text"
done
Sections=$(readelf --wide --section-headers "$Scratch/$Name/tilemerge")
! grep -qE ' \.(symtab|debug_info) ' <<<"$Sections" || Fail "the program in the tarball is not stripped"
ExpectStartDrawing "$Scratch/$Name/tilemerge"
echo "tarball: ok"
