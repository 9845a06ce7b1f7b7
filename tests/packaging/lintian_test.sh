#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lintian finds nothing to report on the Debian package, at every level it has: errors,
# warnings, information, pedantic and experimental tags, and overrides that no longer apply.
# Passed over where lintian is not installed; the test command installs it.
# Usage: lintian_test.sh BUILD_DIR SOURCE_DIR VERSION PACKAGES_DIR (only the packages are used)
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/common.sh"

command -v lintian >/dev/null || Skip "lintian is not installed"
Deb=$(ThePackage "$4" '*.deb')

Status=0
lintian --info --display-info --pedantic --display-experimental "$Deb" \
    >"$Scratch/report" 2>"$Scratch/errors" || Status=$?
# lintian's one complaint about the user it runs as says nothing about the package.
sed -i '/^running with root privileges is not recommended!$/d' "$Scratch/errors"
if [ "$Status" -ne 0 ] || [ -s "$Scratch/report" ] || [ -s "$Scratch/errors" ]; then
    cat "$Scratch/report" "$Scratch/errors" >&2
    Fail "lintian reported on $(basename "$Deb") (status $Status)"
fi
echo "lintian: nothing to report on $(basename "$Deb")"
