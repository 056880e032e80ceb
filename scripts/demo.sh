#!/usr/bin/env bash
# Builds what the test browser host needs (release preset) and plays a page
# scenario through it: one password field, typing, a backspace and the
# page's usual calls. Each line printed is one JSON object.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build messages go to stderr, so stdout carries only the JSON lines.
cmake --preset release >&2
cmake --build --preset release --target npvorn-host >&2

build/tools/npvorn-host \
  --param ObjectID=pwd1 \
  --param MaxLength=8 \
  --type 'Abc123!' \
  --backspace \
  --call GetPasswordLength \
  --call GetLengthIntensity \
  --call GetVersion \
  --call GetValue
