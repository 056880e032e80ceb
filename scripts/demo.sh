#!/usr/bin/env bash
# Builds what the test browser host needs (release preset) and plays a page
# scenario through it: one password field enveloped under the built-in SM2
# "test" key, typing, a backspace and every call a bank page makes. Each
# line on stdout is one JSON object. A short verdict follows on stderr: the
# "GetValue" envelope opened as the bank's server would open it, with the
# test private key and the openssl command line.
set -euo pipefail
cd "$(dirname "$0")/.."

typed='Abc123!x'
server_random='c2VydmVyLXJhbmRvbS0xMjM0NQ=='
sm2_test_key=tests/fixtures/keys/sm2_test_private.pem

# Build messages go to stderr, so stdout carries only the JSON lines.
cmake --preset release >&2
cmake --build --preset release --target npvorn-host >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
build/tools/npvorn-host \
  --param ObjectID=pwd1 \
  --param MaxLength=8 \
  --param CipherType=1 \
  --param KeyName=test \
  --param ServerRandom="$server_random" \
  --type "$typed" \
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
  --call GetPasswordLength >"$work/lines.json" || status=$?
cat "$work/lines.json"

# The bytes of a file as decimal numbers, one array element each.
bytes_of() { od -An -v -tu1 "$1" | tr -s ' \n' ' '; }

# Opens the "GetValue" envelope: hexadecimal DER SM2 cipher text of two
# length digits and the text XOR-ed with the server random.
recover_value() {
  local envelope
  envelope=$(sed -nE 's/.*"method":"GetValue".*"value":"([0-9A-F]+)".*/\1/p' "$work/lines.json")
  [ -n "$envelope" ] || { echo "no GetValue envelope in the output" >&2; return 1; }
  printf '%b' "$(sed 's/../\\x&/g' <<<"$envelope")" >"$work/envelope.der"
  openssl pkeyutl -decrypt -inkey "$sm2_test_key" -in "$work/envelope.der" \
    -out "$work/block" || return 1
  openssl base64 -d <<<"$server_random" >"$work/mask"
  local -a block mask
  read -ra block <<<"$(bytes_of "$work/block")"
  read -ra mask <<<"$(bytes_of "$work/mask")"
  local length=$(( (block[0] - 48) * 10 + block[1] - 48 )) i text=""
  for (( i = 0; i < length; i++ )); do
    text+=$(printf "\\$(printf '%03o' $(( block[2 + i] ^ mask[i % ${#mask[@]}] )))")
  done
  printf '%s' "$text"
}

{
  characters=${#typed}
  events=$(grep -c '"url":"javascript:KeyPressSuccess(' "$work/lines.json" || true)
  expected=${typed%?}
  echo
  echo "demo: typed $characters characters and one backspace; $events \"KeyPressSuccess\" events came back."
  if recovered=$(recover_value); then
    echo "demo: \"GetValue\" opened with the SM2 test private key (openssl pkeyutl) and unmasked with"
    echo "      \"ServerRandom\" gives the text \"$recovered\"; what is left after the backspace is \"$expected\"."
  else
    recovered=""
    echo "demo: the \"GetValue\" envelope did not open with the SM2 test private key"
    echo "      (a build configured with deployment keys cannot be checked here)."
  fi
  if [ "$status" -eq 0 ] && [ "$events" -eq $(( characters + 1 )) ] && [ "$recovered" = "$expected" ]; then
    echo "demo: verdict: the field works."
  else
    echo "demo: verdict: something is wrong."
    [ "$status" -eq 0 ] || echo "demo: the host exited with status $status."
    [ "$status" -ne 0 ] || status=1
  fi
} >&2
exit "$status"
