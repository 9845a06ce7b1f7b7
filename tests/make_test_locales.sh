#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the locales that the tests of keys in other character sets run in, into the folder
# named by $1, where the tests find them through LOCPATH. LOCPATH hides the system's own
# locales, so C.UTF-8 is made here too; the system's are not touched. localedef and the
# locales' sources come with libc-bin and the locales package.
set -eu
Folder=$1
mkdir -p "$Folder"
for Locale in zh_TW:BIG5:zh_TW.BIG5 zh_CN:GBK:zh_CN.GBK zh_CN:GB18030:zh_CN.GB18030 \
    ja_JP:SHIFT_JIS:ja_JP.SJIS en_US:ISO-8859-1:en_US.ISO-8859-1 C:UTF-8:C.UTF-8; do
    Source=${Locale%%:*}
    Rest=${Locale#*:}
    Charset=${Rest%%:*}
    Name=${Rest#*:}
    # Shift-JIS is no superset of ASCII (0x5C is the yen sign), which localedef warns about and
    # answers 1 for, though the locale is whole: the files tell whether it was made.
    localedef --no-warnings=ascii -i "$Source" -f "$Charset" "$Folder/$Name" || true
    if [ ! -f "$Folder/$Name/LC_CTYPE" ]; then
        echo "localedef could not make $Name (is the locales package installed?)" >&2
        exit 1
    fi
done
