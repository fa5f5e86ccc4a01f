#!/bin/sh
# One browser test case (browser_tests.mjs CASE) where all it needs is there; else it says what
# is missing and exits 77, which CTest reports as skipped. Environment: as browser_tests.mjs
# takes it (WEB_DIR, NODE_MODULES, CHROMIUM, ...).
case=$1
node=$(command -v node)
chromium=${CHROMIUM:-$(command -v chromium)}
skip() {
  echo "skipped: $1 (./run test makes and installs what the browser tests need)"
  exit 77
}
[ -f "$WEB_DIR/showplayer.wasm" ] || skip "no browser build in $WEB_DIR"
[ -n "$node" ] || skip "no node on PATH"
[ -n "$chromium" ] && [ -x "$chromium" ] || skip "no chromium"
[ -d "$NODE_MODULES/playwright-core" ] || skip "no playwright-core in $NODE_MODULES"
CHROMIUM=$chromium exec "$node" "$(dirname "$0")/browser_tests.mjs" "$case"
