#!/usr/bin/env bash
# Unpacks the Debian arm64 packages listed in packages-arm64.txt (OpenSSL and
# the other libraries the plug-in links) into a folder for the cross build.
# They are downloaded and unpacked, not installed, so the host's own
# libraries are never touched. The folder is refreshed when the list changes.
set -euo pipefail
dest=${1:?usage: fetch-arm64-packages.sh <folder>}
list="$(cd "$(dirname "$0")" && pwd)/packages-arm64.txt"
stamp="$dest/.packages"
cmp -s "$list" "$stamp" 2>/dev/null && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
  $sudo apt-get update -qq
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
(cd "$work" && apt-get download -qq $(cat "$list"))
rm -rf "$dest"
mkdir -p "$dest"
for deb in "$work"/*.deb; do dpkg -x "$deb" "$dest"; done
cp "$list" "$stamp"
