#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A cross build plays exactly as the native build does: tilemerge_fixed_seed of both, the program
# with one fixed seed, is given the same scripted key streams, the cross build's through the
# emulator (TILEMERGE_EMULATOR), and the two must write the same bytes and end with the same
# status. The native program is the native build's (TILEMERGE_HOST_BUILD).
# Usage: identity_test.sh CROSS_PROGRAM NATIVE_PROGRAM
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/../packaging/common.sh"
Cross=$1
Native=$2

Keys=$Scratch/keys
mkdir -p "$Keys"
Arrows=($'\e[A' $'\e[B' $'\e[C' $'\e[D')

# A few moves of each arrow, then Q and the final line.
printf '\e[C\e[A\e[D\e[B\e[C\e[Cq\n' >"$Keys/short"
# Nothing at all: the start drawing, and the end of input taken as Q.
: >"$Keys/empty"
# Right, down, left, down over and over, until the field is stuck: every new tile the generator
# places, big values and the end line.
for _ in $(seq 1500); do
    printf '\e[C\e[B\e[D\e[B'
done >"$Keys/long"
printf '\n' >>"$Keys/long"
# Arrows in both of their forms and with modifiers, among bytes that are no key: lone escapes,
# sequences the program does not use, control characters and bytes above 127. No Q, so that the
# game goes on to the end of the stream. The same stream every run.
RANDOM=20250520
Noise=($'\e' $'\e[' $'\e[1;5' $'\e[15~' $'\eO' $'\x01' $'\t' $'\r' 'a' 'z' '1' $'\xc3\xa9' $'\xff')
for _ in $(seq 3000); do
    case $((RANDOM % 4)) in
    0) printf '%s' "${Arrows[RANDOM % 4]}" ;;
    1) printf '\eO%s' "${Arrows[RANDOM % 4]: -1}" ;;
    2) printf '\e[1;%d%s' $((2 + RANDOM % 7)) "${Arrows[RANDOM % 4]: -1}" ;;
    3) printf '%s' "${Noise[RANDOM % ${#Noise[@]}]}" ;;
    esac
done >"$Keys/noise"

# PlayOn SIDE NAME LOCALE: the SIDE build (native or cross) plays the stream NAME in LOCALE, its
# output and errors to SIDE.out and SIDE.err; fails unless it ends with status 0.
PlayOn() {
    local Side=$1 Name=$2 Locale=$3 Status=0
    local -a Start=("$Native")
    [ "$Side" = native ] || Start=(RunOnTarget "$Cross")
    LC_ALL=$Locale "${Start[@]}" <"$Keys/$Name" >"$Scratch/$Side.out" 2>"$Scratch/$Side.err" ||
        Status=$?
    [ "$Status" -eq 0 ] ||
        Fail "$Name in $Locale: the $Side build ended with status $Status:" \
            "$(cat "$Scratch/$Side.err")"
}

# Play NAME LOCALE: both builds play the stream NAME in LOCALE and write the same bytes.
Play() {
    local Name=$1 Locale=$2 Output=$Scratch/native.out Score Ending=no
    PlayOn native "$Name" "$Locale"
    PlayOn cross "$Name" "$Locale"
    if ! cmp "$Output" "$Scratch/cross.out" >&2; then
        diff <(tr -d '\r' <"$Output") <(tr -d '\r' <"$Scratch/cross.out") | head -n 20 >&2
        Fail "$Name in $Locale: the cross build writes other bytes than the native one"
    fi
    cmp -s "$Scratch/native.err" "$Scratch/cross.err" || Fail "$Name in $Locale: errors differ"
    Score=$(grep '^Score=' "$Output" | tail -n 1 | tr -d '\r' | cut -d= -f2)
    grep -q '^=======End=========' "$Output" && Ending=yes
    echo "$Name in $Locale: the same $(wc -c <"$Output") bytes," \
        "drawings: $(grep -c '^Score=' "$Output"), last score $Score, end line: $Ending," \
        "sha256 $(sha256sum <"$Output" | cut -c1-16)"
}

Play empty C
Play short C
Play short C.UTF-8
Play long C
Play noise C
echo "identity with the native build: ok"
