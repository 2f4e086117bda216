#!/usr/bin/env bash
# Builds every download of a Lumivex release into dist/, from a clean build
# folder of its own (build-release/), installing what is missing first:
#
#   lumivex_VERSION_ARCH.deb                Debian, Ubuntu: the program and screensaver
#   lumivex-record_VERSION_ARCH.deb           and the recorder
#   lumivex-VERSION-1.ARCH.rpm              Fedora, openSUSE: the same two
#   lumivex-record-VERSION-1.ARCH.rpm
#   lumivex-VERSION-windows-x64-setup.exe   the Windows installer (NSIS)
#   lumivex-VERSION-windows-x64.zip         Windows, portable
#   lumivex-VERSION-web.zip                 the web page, a static site
#   lumivex-VERSION-dos.zip                 MS-DOS
#   lumivex-VERSION.tar.gz                  the source of the commit built (git archive)
#   SHA256SUMS                              over all of them
#
# Usage: scripts/release.sh [--build-dir DIR] [--dist DIR] [--no-deps | --with-tests]
#                           [--sign CERT.pfx [--timestamp URL]]
# --sign signs the Windows programs, the uninstaller and the installer
# (packaging/windows/sign.sh): the certificate's password is read from the
# file $LUMIVEX_SIGN_PASSWORD_FILE, or taken from $LUMIVEX_SIGN_PASSWORD.
# It installs what making the downloads needs (scripts/install-deps.sh
# --release), and with --with-tests what the tests need too; --no-deps
# installs nothing. The programs are built from the working tree; the source
# archive is of the commit checked out (a warning says when the tree differs
# from it). The same commit gives the same downloads from any folder, build
# folder, user, umask, locale and time zone.
set -euo pipefail
umask 022
export LC_ALL=C.UTF-8 TZ=UTC
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
dist=$root/dist
deps=release
usage="usage: scripts/release.sh [--build-dir DIR] [--dist DIR] [--no-deps | --with-tests] [--sign CERT.pfx [--timestamp URL]]"
sign=()
while (($#)); do
  case $1 in
    --build-dir) build=$(realpath -m "${2:?--build-dir needs a folder}"); shift 2 ;;
    --dist) dist=$(realpath -m "${2:?--dist needs a folder}"); shift 2 ;;
    --no-deps) deps=no; shift ;;
    --with-tests) deps=all; shift ;;
    --sign) export LUMIVEX_SIGN_PFX=$(realpath "${2:?--sign needs a certificate (.pfx)}"); shift 2 ;;
    --timestamp) export LUMIVEX_SIGN_TIMESTAMP=${2:?--timestamp needs a server}; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
fail() {
  echo "release.sh: $*" >&2
  exit 1
}
# Only folders this script made are emptied: a build folder (it has a
# CMakeCache.txt) and a dist/ of downloads alone; anything else is left be.
check_ours() {
  local dir=$1 kind=$2
  [[ -e $dir ]] || return 0
  [[ -d $dir ]] || fail "$dir is not a folder"
  if [[ $kind == build ]]; then
    [[ -z $(ls -A "$dir") || -f $dir/CMakeCache.txt ]] || fail "$dir is not a build folder; choose another"
  elif find "$dir" -mindepth 1 \( -type d -o ! \( -name 'lumivex[-_]*' -o -name 'SHA256SUMS*' \) \) | grep -q .; then
    fail "$dir holds more than downloads; choose another"
  fi
}
# rpm_packages: cpack -G RPM for the build in $rpm_build, into $dist.
# rpmbuild cannot work in a path with a space, so it works in a folder of
# its own under /tmp, which is removed again.
rpm_packages() {
  local work
  work=$(mktemp -d /tmp/lumivex-rpm.XXXXXX)
  if (cd "$rpm_build" && cpack -G RPM -B "$work") >>"$log" 2>&1; then
    mv "$work"/lumivex-"$version"-1.*.rpm "$work"/lumivex-record-"$version"-1.*.rpm "$dist/"
    rm -rf "$work"
  else
    rm -rf "$work"
    fail "cpack -G RPM failed; see $log"
  fi
}
if [[ -n ${LUMIVEX_SIGN_PFX:-} ]]; then
  [[ -f $LUMIVEX_SIGN_PFX ]] || fail "$LUMIVEX_SIGN_PFX is no certificate file"
  [[ -n ${LUMIVEX_SIGN_PASSWORD_FILE:-} || -v LUMIVEX_SIGN_PASSWORD ]] ||
    fail "--sign: set LUMIVEX_SIGN_PASSWORD_FILE (a file holding the password) or LUMIVEX_SIGN_PASSWORD"
  sign=(-DSIGN="$root/packaging/windows/sign.sh")
elif [[ -n ${LUMIVEX_SIGN_TIMESTAMP:-} ]]; then
  fail "--timestamp goes with --sign"
fi
check_ours "$build" build
check_ours "$dist" dist
[[ $(git -C "$root" rev-parse --show-toplevel 2>/dev/null) == "$root" ]] &&
  git -C "$root" rev-parse -q --verify HEAD >/dev/null ||
  fail "$root is no git clone with a commit: the source archive is made by git archive"
case $deps in
  release) "$root/scripts/install-deps.sh" --release ;;
  all) "$root/scripts/install-deps.sh" ;;
esac

# One optimised build of everything, with the flags Debian builds its
# packages with, and the Debian packages, as scripts/build-deb.sh makes them;
# then the RPM packages from a second such build in rpm/ with the recorder's
# --video off: FFmpeg's library versions differ from system to system, and
# lumivex-record's RPM package would otherwise require Debian's.
# Every file of the downloads gets the commit's time, so that the same
# commit gives the same downloads.
epoch=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH=$epoch
rm -rf "$build" "$dist"
mkdir -p "$build"
log=$build/release.log
"$root/scripts/build-deb.sh" "$build" >"$log" 2>&1 || fail "the build failed; see $log"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
win32=$build/win32
for built in "$build/dos/LUMIVEX.COM" "$build/web/lumivex.wasm" "$win32/Lumivex.scr" "$win32/lumivex.exe"; do
  [[ -f $built ]] || fail "$built was not built (scripts/install-deps.sh --release installs what it needs)"
done

mkdir -p "$dist"
rpm_build=$build/rpm
"$root/scripts/build-deb.sh" "$rpm_build" -DLUMIVEX_VIDEO=OFF >>"$log" 2>&1 ||
  fail "the build without --video failed; see $log"
rpm_packages
mv "$build"/lumivex_"$version"_*.deb "$build"/lumivex-record_"$version"_*.deb "$dist/"

stage=$build/stage
# text FILE OUT [crlf]: FILE with the version filled in, CR LF line ends
# when asked.
text() {
  sed "s/@VERSION@/$version/g" "$1" >"$2"
  [[ ${3:-} == crlf ]] && sed -i 's/$/\r/' "$2"
  return 0
}
# pack ZIP DIR: DIR into ZIP, DIR itself the one folder at the top.
pack() {
  find "$2" -exec touch -h -d "@$epoch" {} +
  (cd "$(dirname "$2")" && find "$(basename "$2")" | LC_ALL=C sort | zip -q -X -D -@ "$1")
}
# pack_flat ZIP DIR: the files of DIR at the top of ZIP.
pack_flat() {
  find "$2" -exec touch -h -d "@$epoch" {} +
  (cd "$2" && find . -type f -printf '%P\n' | LC_ALL=C sort | zip -q -X -D -@ "$1")
}

# Windows: the programs, a readme and the licence with Windows' line ends.
windows=$stage/lumivex-$version-windows-x64
mkdir -p "$windows"
cp "$win32/Lumivex.scr" "$win32/lumivex.exe" "$windows/"
if ((${#sign[@]})); then
  for program in "$windows/Lumivex.scr" "$windows/lumivex.exe"; do
    "$root/packaging/windows/sign.sh" "$program" || fail "signing $program failed"
  done
fi
text "$root/packaging/windows/README.txt" "$windows/README.txt" crlf
cat "$root/LICENSE" <(printf '\n\nThe text is drawn in the Spleen 8x16 font:\n\n') "$root/platform/vga/FONT-LICENSE" |
  sed 's/$/\r/' >"$stage/LICENSE.txt"
cp "$stage/LICENSE.txt" "$windows/LICENSE.txt"
pack "$dist/lumivex-$version-windows-x64.zip" "$windows"
size_kb=$(du -k --apparent-size -c "$windows"/*.exe "$windows"/*.scr "$windows"/*.txt | tail -1 | cut -f1)
version4=$(awk -F. '{printf "%d.%d.%d.%d", $1, $2, $3, $4}' <<<"$version")
makensis -V2 -DVERSION="$version" -DVERSION4="$version4" -DSTAGE="$windows" \
  -DICON="$build/tools/icon/lumivex.ico" -DSIZE_KB="$size_kb" \
  -DOUTFILE="$dist/lumivex-$version-windows-x64-setup.exe" "${sign[@]}" "$root/packaging/windows/lumivex.nsi" \
  >>"$log" 2>&1 || fail "makensis failed; see $log"

# The web page as a static site.
web=$stage/lumivex-$version-web
mkdir -p "$web"
cp -R "$build/web/." "$web/"  # the folder holds the site's files and nothing else
text "$root/packaging/web/README.txt" "$web/README.txt"
cp "$stage/LICENSE.txt" "$web/LICENSE.txt"
pack "$dist/lumivex-$version-web.zip" "$web"

# MS-DOS: 8.3 names, DOS line ends.
dos=$stage/dos
mkdir -p "$dos"
cp "$build/dos/LUMIVEX.COM" "$dos/"
text "$root/packaging/dos/LUMIVEX.TXT" "$dos/LUMIVEX.TXT" crlf
cp "$stage/LICENSE.txt" "$dos/LICENSE.TXT"
pack_flat "$dist/lumivex-$version-dos.zip" "$dos"

# The source, as the commit checked out holds it.
if [[ -n $(git -C "$root" status --porcelain --untracked-files=no) ]]; then
  echo "release.sh: warning: the working tree differs from $(git -C "$root" rev-parse --short HEAD);" \
    "the source archive holds the commit" >&2
fi
git -C "$root" archive --format=tar.gz --prefix="lumivex-$version/" -o "$dist/lumivex-$version.tar.gz" HEAD

(cd "$dist" && sha256sum -- * >SHA256SUMS.tmp && mv SHA256SUMS.tmp SHA256SUMS)
echo "Lumivex $version in $dist:"
(cd "$dist" && ls -l --time-style=+ -- * | awk '{printf "  %-45s %10d bytes\n", $NF, $5}')
