#!/usr/bin/env bash
# Builds what the test browser host needs (release preset) and plays a page
# scenario through it: one password field enveloped under the built-in SM2
# "test" key, typing, a backspace and every call a bank page makes. Each
# line printed is one JSON object.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build messages go to stderr, so stdout carries only the JSON lines.
cmake --preset release >&2
cmake --build --preset release --target npvorn-host >&2

build/tools/npvorn-host \
  --param ObjectID=pwd1 \
  --param MaxLength=8 \
  --param CipherType=1 \
  --param KeyName=test \
  --param ServerRandom=c2VydmVyLXJhbmRvbS0xMjM0NQ== \
  --type 'Abc123!x' \
  --backspace \
  --call GetVersion \
  --call GetPasswordLength \
  --call GetLengthIntensity \
  --call GetComplexIntensity \
  --call GetPasswordStrength \
  --call IsWeakPassword \
  --call GetValue \
  --call GetClientRandom \
  --call GetPasswordHash \
  --call machineIP \
  --call machineMAC \
  --call machineBIO \
  --call machineHARD \
  --call Clear \
  --call GetPasswordLength
