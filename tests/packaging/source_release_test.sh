#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source release holds exactly the files of the commit checked out, under one folder named
# as the tarball is, with the modes git records and the commit's time on every entry, gzipped
# with neither a name nor a time in its header; and a clone of the repository at another path,
# with a user's own tar.umask and line-end settings, makes the same bytes of it. (That it builds
# away from git, the .rpm's build shows: rpmbuild builds from it.)
# Usage: source_release_test.sh BUILD_DIR SOURCE_DIR VERSION SOURCE_RELEASE
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/common.sh"
SourceDir=$2
Version=$3
Tarball=$4
Name=tilemerge-$Version
ExpectSame "the source release's name" "$Name.tar.gz" "$(basename "$Tarball")"

Commit=$(git -C "$SourceDir" rev-parse HEAD)
Epoch=$(git -C "$SourceDir" log -1 --format=%ct "$Commit")

# gzip -9n: no name (flags 0), no time stamp (0), best compression (extra flags 2).
ExpectSame "the gzip header" "00 00 00 00 00 02" "$(od -An -tx1 -j3 -N6 "$Tarball" | xargs)"

# Every file of the commit with its mode, and nothing else: git's 100755 is -rwxr-xr-x.
ExpectSame "the files and their modes" \
    "$(git -C "$SourceDir" ls-tree -r --full-tree "$Commit" | while IFS=$'\t' read -r Info Path; do
        case ${Info%% *} in
        100755) echo "-rwxr-xr-x $Name/$Path" ;;
        *) echo "-rw-r--r-- $Name/$Path" ;;
        esac
    done | LC_ALL=C sort -k2)" \
    "$(tar -tvzf "$Tarball" | awk '$1 !~ /^d/ {print $1, $6}' | LC_ALL=C sort -k2)"
ExpectSame "the top folders" "$Name/" "$(tar -tzf "$Tarball" | cut -d / -f 1 | sort -u | sed 's|$|/|')"
ExpectSame "the time of every entry" "$(date -u -d "@$Epoch" '+%Y-%m-%d %H:%M:%S')" \
    "$(TZ=UTC tar -tvzf "$Tarball" --full-time | awk '{print $4, $5}' | sort -u)"

# The same commit in a clone elsewhere, whose user has other settings for archives and line ends.
Clone=$Scratch/somewhere/else/a-clone
RunLogged "cloning $SourceDir" git clone -q --no-checkout "$SourceDir" "$Clone"
git -C "$Clone" config tar.umask 0077
git -C "$Clone" config core.autocrlf true
RunLogged "checking out $Commit in the clone" git -C "$Clone" checkout -q --detach "$Commit"
RunLogged "making the source release from the clone" cmake "-DSOURCE_DIR=$Clone" "-DNAME=$Name" \
    "-DOUTPUT_DIR=$Scratch/second" -P "$SourceDir/cmake/SourceRelease.cmake"
sha256sum "$Tarball" "$Scratch/second/$Name.tar.gz" | sed "s|$Scratch/||"
cmp "$Tarball" "$Scratch/second/$Name.tar.gz" ||
    Fail "the source release made in a clone elsewhere differs"
echo "source release: ok, $(tar -tzf "$Tarball" | grep -vc '/$') files of $Commit"
