#!/bin/sh
# Installs the browser driver the live page's test uses (puppeteer-core, pinned; it downloads
# no browser: the test points it at Debian's Chromium) into the folder given, under the build
# folder. Safe to run again; needs npm (Node.js) and the network the first time.
set -e
DEST=${1:?usage: install-page-driver.sh FOLDER}
VERSION=24.10.2
if [ -f "$DEST/node_modules/puppeteer-core/package.json" ] &&
    grep -q "\"version\": \"$VERSION\"" "$DEST/node_modules/puppeteer-core/package.json"; then
    exit 0
fi
command -v npm >/dev/null 2>&1 || { echo "npm is not installed" >&2; exit 1; }
mkdir -p "$DEST"
cd "$DEST"
[ -f package.json ] || echo '{"name":"kestrova-page-driver","private":true}' > package.json
PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund --silent "puppeteer-core@$VERSION"
