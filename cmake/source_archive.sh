#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the source archive: exactly the files git tracks at HEAD, each with
# the commit's time and a standard mode whatever the umask, in a tar gzip'd
# without a name or a time, so that every clone of a commit makes the same
# bytes.
#
# Usage: source_archive.sh GIT SOURCE_FOLDER PREFIX OUTPUT.tar.gz
set -eu
[ -e "$2/.git" ] || { echo "the source archive is made from a git checkout; $2 is none" >&2; exit 1; }
"$1" -C "$2" -c tar.umask=022 archive --format=tar --prefix="$3/" -o "$4.tar" HEAD
gzip -9 -n -c "$4.tar" >"$4"
rm -f "$4.tar"
