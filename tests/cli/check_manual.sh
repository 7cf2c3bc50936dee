#!/usr/bin/env bash
# The manual page names exactly the options --help names, each with the same
# short form. Usage: check_manual.sh ORBEL MANUAL
set -euo pipefail
orbel=$1
manual=$2

# --help: "  -h, --help   Show ..." and "  --render <OUT>   Write ..."
from_help=$("$orbel" --help | grep -oE '^  (-[a-zA-Z], )?--[a-z-]+' | sed -E 's/^  //' | sort)
# The manual's OPTIONS section: each option a tagged paragraph ".TP" whose
# tag line is ".B \-\-name", ".BI \-\-name ARG" or ".BR \-h ", " \-\-help".
from_manual=$(awk '/^\.SH /{section=$2} section=="OPTIONS" && tag {print} {tag=($0==".TP")}' "$manual" |
  sed -E 's/\\-/-/g; s/^\.B[IR]? //; s/ "?[A-Z]+"?$//; s/"//g; s/ *, +/, /; s/ +$//' | sort)

if [ "$from_help" != "$from_manual" ]; then
  echo "FAIL: the manual's options differ from --help's (< help, > manual):"
  diff <(echo "$from_help") <(echo "$from_manual") || true
  exit 1
fi

# groff's own warnings (what lintian reports) when it is there.
if command -v groff >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$manual" 2>&1 || true)
  [ -z "$warnings" ] || { echo "FAIL: groff warns:"; echo "$warnings"; exit 1; }
fi
echo "the manual names every option of --help: $(echo "$from_help" | tr '\n' ' ')"
