#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# AppStream's own validator finds nothing to note in the metadata for software centres, at every
# level it has, pedantic notes included, without looking anything up on the network. What it
# cannot know is checked here: the file is named after the id, as software centres look it up;
# it provides the program the packages install; and its newest release is the project's version.
# Usage: metainfo_test.sh BUILD_DIR SOURCE_DIR VERSION (the build is not used)
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/common.sh"
Version=$3

Files=("$2"/packaging/appstream/*.metainfo.xml)
[ ${#Files[@]} -eq 1 ] || Fail "no single metainfo file in packaging/appstream: ${Files[*]}"
Metainfo=${Files[0]}

Status=0
appstreamcli validate --pedantic --no-net --explain "$Metainfo" >"$Scratch/report" 2>&1 ||
    Status=$?
if [ "$Status" -ne 0 ] || [ "$(cat "$Scratch/report")" != "✔ Validation was successful." ]; then
    cat "$Scratch/report" >&2
    Fail "appstreamcli validate --pedantic reported on $(basename "$Metainfo") (status $Status)"
fi

# Value ELEMENT: the text of the first such element, which stands on a line of its own.
Value() {
    sed -n "s|^ *<$1>\(.*\)</$1>\$|\1|p" "$Metainfo" | head -n 1
}
ExpectSame "the file name" "$(Value id).metainfo.xml" "$(basename "$Metainfo")"
ExpectSame "the program provided" tilemerge "$(Value binary)"
ExpectSame "the newest release" "$Version" \
    "$(grep -m 1 -o '<release version="[^"]*"' "$Metainfo" | cut -d '"' -f 2)"
echo "metainfo: ok, $(Value id)"
