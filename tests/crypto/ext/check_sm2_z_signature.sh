#!/usr/bin/env bash
# Checks the SM2 signature of a signed DER structure (certificate, request
# or CRL, in PEM) with the openssl command alone: e = SM3(Z || TBS), Z made
# from the public key in PUBLIC_PEM with the default identifier, then the
# signature over e. Prints what `openssl pkeyutl -verify` prints.
#
#   check_sm2_z_signature.sh SIGNED_PEM PUBLIC_PEM
set -euo pipefail
signed=$1
public=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The signed part is the first element of the outer SEQUENCE, the signature
# BIT STRING its last.
mapfile -t offsets < <(openssl asn1parse -in "$signed" | awk -F: '/d=1/ {print $1 + 0}')
openssl asn1parse -in "$signed" -strparse "${offsets[0]}" -noout -out "$work/tbs"
openssl asn1parse -in "$signed" -strparse "${offsets[-1]}" -noout -out "$work/sig"

bytes() { printf "$(sed 's/../\\x&/g' <<<"$1")"; }
{
  bytes 0080                 # ENTL: the identifier's length in bits
  printf '1234567812345678'  # the default identifier
  bytes FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFC  # a
  bytes 28E9FA9E9D9F5E344D5A9E4BCF6509A7F39789F515AB8F92DDBCBD414D940E93  # b
  bytes 32C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7  # xG
  bytes BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0  # yG
  openssl pkey -pubin -in "$public" -outform DER | tail -c 64           # xA, yA
} >"$work/z_input"
openssl dgst -sm3 -binary "$work/z_input" >"$work/z"
cat "$work/z" "$work/tbs" | openssl dgst -sm3 -binary >"$work/e"
openssl pkeyutl -verify -pubin -inkey "$public" -in "$work/e" \
  -sigfile "$work/sig" -pkeyopt digest:sm3
