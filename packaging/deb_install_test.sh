#!/usr/bin/env bash
# Installs the Debian package into an empty scratch root with dpkg, checks what
# it installed and runs a session against the installed binary.
#
# Usage: deb_install_test.sh DEB SCRATCH_ROOT VERSION
set -euo pipefail
deb=$1
root=$2
version=$3
here=$(dirname "$0")

rm -rf "$root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# --force-not-root lets an ordinary user install into the scratch root; the
# package has no maintainer scripts to run. dpkg wants ldconfig and
# start-stop-daemon on PATH, which an ordinary user's PATH may lack.
PATH="$PATH:/usr/sbin:/sbin" dpkg --root="$root" --force-not-root --force-script-chrootless --log=/dev/null -i "$deb"

installed=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' tarvelo)
if [[ $installed != "install ok installed $version" ]]; then
  echo "deb_install_test: dpkg reports '$installed', expected 'install ok installed $version'" >&2
  exit 1
fi
for f in usr/bin/tarvelo usr/share/man/man1/tarvelo.1.gz usr/share/doc/tarvelo/copyright \
  usr/share/doc/tarvelo/changelog.gz; do
  [[ -f $root/$f ]] || { echo "deb_install_test: /$f is missing" >&2; exit 1; }
done
"$here/check_session.sh" "$root/usr/bin/tarvelo" "$version"
