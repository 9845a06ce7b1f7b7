#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program as the Debian package ships it passes hardening-check: position independent, stack
# protector, fortified functions, read-only relocations, immediate binding. One of its checks
# cannot pass on this system, for a reason that is checked here instead:
# - Control flow integrity: Debian 12's own C start files carry no IBT or SHSTK marks, so no
#   program linked here can have them; Debian does not build with them either.
# Passed over where hardening-check (devscripts) is not installed; the test command installs it.
# Usage: hardening_test.sh BUILD_DIR SOURCE_DIR VERSION PACKAGES_DIR (the version is not used)
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/common.sh"
BuildDir=$1
SourceDir=$2

command -v hardening-check >/dev/null || Skip "hardening-check (devscripts) is not installed"
Deb=$(ThePackage "$4" '*.deb')
dpkg-deb -x "$Deb" "$Scratch/root"
Program=$Scratch/root/usr/games/tilemerge

# Only a build that optimises fortifies: the compiler's checks need what optimising finds out.
BuildType=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BuildDir/CMakeCache.txt")
case $BuildType in
Release | RelWithDebInfo | MinSizeRel) Fortified=("Fortify Source functions") ;;
*) Fortified=() ;;
esac

Status=0
hardening-check --nocfprotection "$Program" >"$Scratch/report" 2>&1 || Status=$?
cat "$Scratch/report"
[ "$Status" -eq 0 ] || [ ${#Fortified[@]} -eq 0 ] ||
    Fail "hardening-check failed on the packaged program"
for Feature in "Position Independent Executable" "Stack protected" "Read-only relocations" \
    "Immediate binding" "${Fortified[@]}"; do
    grep -q "^ $Feature: yes" "$Scratch/report" || Fail "hardening-check does not find: $Feature"
done
[ ${#Fortified[@]} -ne 0 ] || Skip "the $BuildType build does not optimise, so it does not fortify"

# The compiles of the program's own sources, as CMake recorded them: each defines
# _FORTIFY_SOURCE=2.
Compiles=$(grep '"command":' "$BuildDir/compile_commands.json" |
    grep -E " $SourceDir/(rules|console)/[a-z_]+\.cpp\"" || true)
[ -n "$Compiles" ] || Fail "compile_commands.json has no compile of the program's sources"
Unfortified=$(grep -v -- ' -D_FORTIFY_SOURCE=2 ' <<<"$Compiles" | grep -o '[a-z_]*\.cpp"' |
    tr -d '"' | tr '\n' ' ' || true)
[ -z "$Unfortified" ] || Fail "compiled without -D_FORTIFY_SOURCE=2: $Unfortified"
echo "hardening: ok"
