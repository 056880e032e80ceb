#!/usr/bin/env bash
# Unpacks Debian's AArch64 OpenSSL (headers and libraries) into a folder for
# the cross build. The packages are downloaded and unpacked, not installed,
# so the host's own OpenSSL is never touched.
set -euo pipefail
dest=${1:?usage: fetch-arm64-openssl.sh <folder>}
[ -f "$dest/usr/include/openssl/evp.h" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
  $sudo apt-get update -qq
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download -qq libssl-dev:arm64 libssl3:arm64)
mkdir -p "$dest"
for deb in "$work"/*.deb; do dpkg -x "$deb" "$dest"; done
