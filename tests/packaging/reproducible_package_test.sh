#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package is reproducible: two fresh build trees of the same sources, at paths of
# different lengths, built and packaged under different umasks, time zones and locales and with
# their files' times apart, give byte-identical packages. Every time stamp in them is the last
# commit's. Passed over outside a git checkout, where there is no commit to take it from.
# Usage: reproducible_package_test.sh BUILD_DIR SOURCE_DIR VERSION (the version is not used)
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/common.sh"
BuildDir=$1
SourceDir=$2

Epoch=$(git -C "$SourceDir" log -1 --format=%ct 2>/dev/null) ||
    Skip "$SourceDir is not a git checkout"
# The time must come from the commit, not from whoever runs the build.
unset SOURCE_DATE_EPOCH

# The same build type and compiler as the build under test; only what is packaged is built.
Setting() {
    sed -n "s/^$1:[A-Z]*=//p" "$BuildDir/CMakeCache.txt"
}
BuildType=$(Setting CMAKE_BUILD_TYPE)
# A cross build names its compiler in its toolchain file.
CompilerOption=$(ToolchainOption "$BuildDir")
[ -n "$CompilerOption" ] || CompilerOption="-DCMAKE_CXX_COMPILER=$(Setting CMAKE_CXX_COMPILER)"

# BuildTree DIR UMASK TZ LOCALE: configures and builds the program in a fresh tree at DIR.
BuildTree() {
    # shellcheck disable=SC2016 # the inner shell expands them
    RunLogged "building in $1" env TZ="$3" LC_ALL="$4" bash -c 'umask "$1" &&
        cmake -S "$2" -B "$3" -DCMAKE_BUILD_TYPE="$4" "$5" \
            -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DTILEMERGE_WERROR=ON &&
        cmake --build "$3" --target tilemerge' \
        build "$2" "$SourceDir" "$1" "$BuildType" "$CompilerOption"
}

First=$Scratch/a
Second=$Scratch/a-second-tree-further-down/build
# The two builds run side by side, one compile each, in the time of one.
BuildTree "$First" 022 UTC C.UTF-8 &
FirstBuild=$!
BuildTree "$Second" 077 Asia/Tokyo C &
SecondBuild=$!
wait "$FirstBuild" || Fail "the first build failed"
wait "$SecondBuild" || Fail "the second build failed"

# Files made a while apart have different times; the package must not show them.
find "$Second" -type f -exec touch -d '2001-02-03 04:05:06' {} +

FirstDeb=$(BuildPackage "$First" "$Scratch/first" 022)
SecondDeb=$(TZ=Asia/Tokyo BuildPackage "$Second" "$Scratch/second" 077)
sha256sum "$FirstDeb" "$SecondDeb" | sed "s|$Scratch/||"
if ! cmp -s "$FirstDeb" "$SecondDeb"; then
    if command -v diffoscope >/dev/null; then
        diffoscope "$FirstDeb" "$SecondDeb" >&2 || true
    else
        diff <(dpkg-deb -c "$FirstDeb") <(dpkg-deb -c "$SecondDeb") >&2 || true
        cmp -l "$FirstDeb" "$SecondDeb" | head -n 5 >&2 || true
    fi
    Fail "two builds of the same sources gave different packages"
fi

# The time of every member of the package (an ar archive: after its 8-byte magic, each member
# has a 60-byte header, the time at offset 16, the size at 48, and data padded to even length).
MemberTimes() {
    local Offset=8 Length Header Size
    Length=$(stat -c %s "$1")
    while [ "$Offset" -lt "$Length" ]; do
        Header=$(tail -c +$((Offset + 1)) "$1" | head -c 60)
        echo "${Header:16:12}" | xargs
        Size=$(xargs <<<"${Header:48:10}")
        Offset=$((Offset + 60 + Size + Size % 2))
    done
}

# Every entry of both archives inside, and every member of the package, has the commit's time.
Times=$( (dpkg-deb --fsys-tarfile "$FirstDeb" | tar -tv --full-time
    dpkg-deb --ctrl-tarfile "$FirstDeb" | tar -tv --full-time) | awk '{print $4 " " $5}' | sort -u)
ExpectSame "the times in the package" "$(date -d "@$Epoch" '+%Y-%m-%d %H:%M:%S')" "$Times"
ExpectSame "the times of the package's members" "$Epoch" "$(MemberTimes "$FirstDeb" | sort -u)"
echo "reproducible package: ok"
