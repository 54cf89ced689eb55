#!/usr/bin/env bash
# e2e_product: the demo's run of the whole product in the test browser, on an X server of
# the test's own, with GLib criticals fatal, against the given build (the sanitized one under
# CTest). Its checks are regions and geometry: the picture below the band equals the host's
# last frame, the windows lie where they belong, the host saw the user's input in order,
# the browser's log ends cleanly and no line holds the session id.
# Usage: e2e_product.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
cd "$1"
product_build=$(cd "$2" && pwd)
export FONTCONFIG_FILE="$PWD/scripts/fonts.conf"
# The browser's one-time GTK, GLib and fontconfig allocations, as for the GUI suites.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$PWD/tests/gui-leaks.supp:print_suppressions=0"
# Under ThreadSanitizer, the GUI suites' suppressions: Pango's fontconfig threads and GLib are
# not instrumented, and what the browser's main thread shares with them looks like races.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$PWD/tests/gui-tsan.supp"
work=$(mktemp -d)
chmod 700 "$work"
# shellcheck source=../../tools/demo/product_session.sh
source tools/demo/product_session.sh
# KM_E2E_KEEP=1 keeps the run's folder (logs, page, screenshots) for a look.
trap 'product_cleanup; [ -n "${KM_E2E_KEEP:-}" ] && echo "kept: $work" || rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
product_work=$work/run
product_out=$work/shots
mkdir -m 700 "$product_work"
product_start_xvfb
if product_run; then
  product_summary
  echo "e2e_product: passed"
else
  echo "e2e_product: FAILED" >&2
  exit 1
fi
