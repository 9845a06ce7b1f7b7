#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page renders without a single warning, for UTF-8 terminals and plain ASCII ones
# alike (the drawing falls back to ASCII there), both with groff and through man, and mandoc (the
# manual reader of macOS and the BSDs) finds nothing in it at any level of its lint, style
# included; it has the sections a reader looks for, names the program's version, and shows the
# program's own lines.
# Usage: manual_page_test.sh BUILD_DIR SOURCE_DIR VERSION (the build's program gives its answers
# to options, which the page quotes)
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/common.sh"
Program=$1/tilemerge
Page=$2/docs/tilemerge.6
Version=$3

# ExpectQuiet WHAT COMMAND...: the command succeeds and writes nothing to standard error.
ExpectQuiet() {
    local What=$1
    shift
    "$@" >/dev/null 2>"$Scratch/stderr" || Fail "$What failed: $(cat "$Scratch/stderr")"
    [ ! -s "$Scratch/stderr" ] || Fail "$What warned: $(cat "$Scratch/stderr")"
}

for Device in utf8 ascii; do
    ExpectQuiet "groff -T$Device" groff -man -T$Device -ww -z "$Page"
done
if command -v man >/dev/null; then
    # man picks the output device from the locale: UTF-8 in the first, ASCII in the second.
    for Locale in C.UTF-8 C; do
        ExpectQuiet "man -l in the $Locale locale" \
            env LC_ALL=$Locale MANWIDTH=80 man --warnings -l "$Page"
    done
fi

# mandoc -Tlint writes its findings to standard output, and exits with a status above 0 for any.
if ! mandoc -Tlint "$Page" >"$Scratch/lint" 2>&1 || [ -s "$Scratch/lint" ]; then
    cat "$Scratch/lint" >&2
    Fail "mandoc -Tlint reported on the page"
fi

# Plain text: no bold, underlining or overstriking.
Text=$(groff -man -Tutf8 -P-cbou "$Page")

ExpectSame "the section headings" "NAME
SYNOPSIS
DESCRIPTION
OPTIONS
KEYS
THE SCREEN
STANDARD INPUT
EXIT STATUS
ENVIRONMENT
FILES
NOTES
EXAMPLES
SEE ALSO" "$(grep '^[A-Z][A-Z ]*$' <<<"$Text")"

grep -q "^tilemerge $Version " <<<"$(tail -n 1 <<<"$Text")" ||
    Fail "the page footer does not name tilemerge $Version: $(tail -n 1 <<<"$Text")"

# Typed by hand in the page, so checked against the program's own lines and the README's example:
# each stands on a line of its own in the examples, or in quotes in the text.
# shellcheck disable=SC2001 # every line's indent, which ${Text//...} cannot anchor
Lines=$(sed 's/^ *//' <<<"$Text")
# The page also quotes the program's answers to --version and to an unknown option, which come
# from the program itself, and its synopsis is the help's usage line.
Answers=$(RunOnTarget "$Program" --version </dev/null)
Answers+=$'\n'$(RunOnTarget "$Program" --bogus </dev/null 2>&1 >/dev/null || true)
[ "$(wc -l <<<"$Answers")" -eq 3 ] || Fail "the program's answers to options: $Answers"
ExpectSame "the version" "tilemerge $Version" "$(head -n 1 <<<"$Answers")"
Help=$(RunOnTarget "$Program" --help </dev/null)
Usage=${Help%%$'\n'*}
[[ "$Usage" == "Usage: tilemerge "* ]] || Fail "the help's first line is no usage line: $Usage"
Answers+=$'\n'${Usage#Usage: }
mapfile -t Shown <<<"$Answers"
for Line in 'Initing......' 'Score=0' '┏━━┳━━┳━━┳━━┓' '=======End=========' \
    "printf '\\033[C\\033[Aq\\n' | tilemerge" "${Shown[@]}"; do
    # shellcheck disable=SC1111 # the page's own quotation marks
    grep -qxF -e "$Line" <<<"$Lines" || grep -qF -e "“$Line”" <<<"$Text" ||
        Fail "the page does not show: $Line"
done

# The whatis line that man -k and apropos show.
if command -v lexgrog >/dev/null; then
    ExpectSame "the whatis line" \
        "$Page: \"tilemerge - slide and merge numbered tiles on a 4x4 field in the terminal\"" \
        "$(lexgrog "$Page")"
fi
echo "manual page: ok"
