#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake --install puts exactly the program (in games/, as Debian and the FHS keep games), its
# manual page, the copyright file with the licence and the metadata for software centres under
# the prefix, readable by everyone and the program runnable by everyone, and the installed
# program plays.
# Usage: install_tree_test.sh BUILD_DIR SOURCE_DIR VERSION (the version is not used)
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/common.sh"
BuildDir=$1
SourceDir=$2
Prefix=$Scratch/prefix

# The folders it creates take their modes from the umask, as with every install; the usual one
# is set here so that the check does not depend on whoever runs it.
# shellcheck disable=SC2016 # the inner shell expands them
RunLogged "cmake --install failed" bash -c 'umask 022 && exec cmake --install "$1" --prefix "$2"' \
    install "$BuildDir" "$Prefix"

ExpectSame "the installed tree" "drwxr-xr-x games
-rwxr-xr-x games/tilemerge
drwxr-xr-x share
drwxr-xr-x share/doc
drwxr-xr-x share/doc/tilemerge
-rw-r--r-- share/doc/tilemerge/copyright
drwxr-xr-x share/man
drwxr-xr-x share/man/man6
-rw-r--r-- share/man/man6/tilemerge.6
drwxr-xr-x share/metainfo
-rw-r--r-- share/metainfo/io.github.tilemerge.tilemerge.metainfo.xml" \
    "$(cd "$Prefix" && find . -mindepth 1 -printf '%M %P\n' | LC_ALL=C sort -k2)"

cmp "$SourceDir/docs/tilemerge.6" "$Prefix/share/man/man6/tilemerge.6" ||
    Fail "the installed manual page is not docs/tilemerge.6"
grep -qxF "$(sed -n 's/^Copyright (c) /Copyright: /p' "$SourceDir/LICENSE")" \
    "$Prefix/share/doc/tilemerge/copyright" ||
    Fail "the copyright file does not carry LICENSE's notice"
ExpectStartDrawing "$Prefix/games/tilemerge"
echo "install tree: ok"
