#!/usr/bin/env bash
# The stand-in holds none of the code of the given libraries (the product's dialogs and
# toolbar): no symbol that they define for good (code or data, not the weak copies of
# inline functions that every user gets) is defined in the stand-in's program.
# Usage: standin_links_check.sh STANDIN LIBRARY...
set -euo pipefail
standin=$1
shift
strong_symbols() {
  nm --defined-only "$@" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ {print $3}' | sort -u
}
shared=$(comm -12 <(strong_symbols "$@") <(strong_symbols "$standin"))
if [ -n "$shared" ]; then
  echo "the stand-in holds code of $*:" >&2
  echo "$shared" | head -20 >&2
  exit 1
fi
echo "the stand-in holds nothing of: $*"
