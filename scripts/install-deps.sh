#!/usr/bin/env bash
# Installs every Debian package that building, the demo and the tests need.
set -euo pipefail
# All of this is progress: it goes to stderr, so that the stdout of
# "install-deps.sh && demo.sh" is the demo's JSON lines alone.
exec >&2
cd "$(dirname "$0")"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2046
$sudo apt-get install -y -qq --no-install-recommends $(cat packages.txt)
