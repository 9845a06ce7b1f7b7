#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows zip: CPack packs tilemerge.exe with README.txt and LICENSE.txt, and the zip holds
# just those three at its top, with no folder, as package managers for Windows unpack it; the
# texts are plain ASCII with Windows line ends, README.txt names the version and every title in it
# is underlined to its length, and LICENSE.txt is the licence of LICENSE.
# Usage: zip_test.sh BUILD_DIR SOURCE_DIR VERSION
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/../packaging/common.sh"
BuildDir=$1
SourceDir=$2
Version=$3

# shellcheck disable=SC2016 # the inner shell expands them
RunLogged "cpack failed" bash -c 'umask 077 && exec cpack -G ZIP --config "$1" -B "$2"' \
    cpack "$BuildDir/CPackConfig.cmake" "$Scratch/out"
Zip=$(ThePackage "$Scratch/out" "tilemerge-$Version-win64.zip")

ExpectSame "the zip's entries" "LICENSE.txt
README.txt
tilemerge.exe" "$(unzip -Z1 "$Zip" | LC_ALL=C sort)"

Unzipped=$Scratch/unzipped
unzip -q "$Zip" -d "$Unzipped"
[ "$(head -c 2 "$Unzipped/tilemerge.exe")" = MZ ] ||
    Fail "tilemerge.exe in the zip is not a Windows program"
grep -q "version $Version" "$Unzipped/README.txt" || Fail "README.txt does not name version $Version"
for Text in README.txt LICENSE.txt; do
    [ "$(grep -c $'\r$' "$Unzipped/$Text")" -eq "$(wc -l <"$Unzipped/$Text")" ] ||
        Fail "$Text does not have Windows line ends throughout"
    ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$Unzipped/$Text" || Fail "$Text is not plain ASCII"
done
# A line of nothing but '=' or '-' under a line of text underlines it: the version, put into the
# title, must leave its underline neither too long nor too short.
Underlines=$(tr -d '\r' <"$Unzipped/README.txt" | awk '
    /^(=+|-+)$/ && Above != "" && length($0) != length(Above) {
        printf "line %d: %d under %d characters: %s\n", NR, length($0), length(Above), Above
    }
    { Above = $0 }')
[ -z "$Underlines" ] || Fail "README.txt has underlines of other lengths than their titles:
$Underlines"
tr -d '\r' <"$Unzipped/LICENSE.txt" | cmp -s - "$SourceDir/LICENSE" ||
    Fail "LICENSE.txt is not the text of LICENSE"
unzip -l "$Zip"
echo "Windows zip: ok"
