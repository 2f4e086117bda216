#!/usr/bin/env bash
# Signs a Windows program in place (Authenticode, SHA-256) with osslsigncode:
# the certificate and key in the PKCS#12 file $LUMIVEX_SIGN_PFX, its password
# read from the file $LUMIVEX_SIGN_PASSWORD_FILE or, without one, from
# $LUMIVEX_SIGN_PASSWORD (never on a command line), and a time-stamp from the
# RFC 3161 server $LUMIVEX_SIGN_TIMESTAMP when it is set. scripts/release.sh
# runs it on lumivex.exe and Lumivex.scr, makensis on the uninstaller and the
# installer (lumivex.nsi).
#
# Usage: packaging/windows/sign.sh FILE
set -euo pipefail
file=${1:?usage: sign.sh FILE}
: "${LUMIVEX_SIGN_PFX:?sign.sh: LUMIVEX_SIGN_PFX names no certificate}"
if [[ -n ${LUMIVEX_SIGN_PASSWORD_FILE:-} ]]; then
  password=$LUMIVEX_SIGN_PASSWORD_FILE
else
  : "${LUMIVEX_SIGN_PASSWORD?sign.sh: no password: set LUMIVEX_SIGN_PASSWORD_FILE or LUMIVEX_SIGN_PASSWORD}"
  # osslsigncode reads it from a file: one only this user can read, gone
  # when this ends.
  password=$(mktemp)
  trap 'rm -f "$password"' EXIT
  printf '%s' "$LUMIVEX_SIGN_PASSWORD" >"$password"
fi
args=(sign -pkcs12 "$LUMIVEX_SIGN_PFX" -readpass "$password" -h sha256 -n Lumivex)
[[ -n ${LUMIVEX_SIGN_TIMESTAMP:-} ]] && args+=(-ts "$LUMIVEX_SIGN_TIMESTAMP")
signed=$file.signing
rm -f "$signed"
if ! output=$(osslsigncode "${args[@]}" -in "$file" -out "$signed" 2>&1); then
  rm -f "$signed"
  echo "sign.sh: osslsigncode could not sign $file: $output" >&2
  exit 1
fi
mv "$signed" "$file"
