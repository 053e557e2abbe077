#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, test and run.
# Idempotent: packages already present are skipped. It says in one line what it installs; the
# package tools' own output is shown only when something fails.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-charts-dev qt6-webengine-dev libgl-dev
  libsqlite3-dev sqlite3
  unixodbc unixodbc-dev odbc-mariadb odbc-mdbtools tdsodbc
  mariadb-server mariadb-client
  libxlsxwriter-dev libgcab-dev gcab cabextract
  libzip-dev libfreexl-dev libexpat1-dev libboost-math-dev libchm-dev
  xvfb xauth openbox x11-utils xdotool fonts-dejavu-core poppler-utils xdg-utils unzip dbus-daemon
  lua5.4 python3
  tango-icon-theme
  python3-openpyxl libreoffice-calc-nogui
  clang libclang-rt-14-dev lld
  libreoffice-writer-nogui
  libsqliteodbc libshp-dev libreoffice-base-drivers
  locales
)

# The session locales the tests run in: the C library's number and date functions follow them, so a
# fault that shows only in a decimal-comma session needs them generated to show at all.
LOCALES=(en_US.UTF-8 en_GB.UTF-8 de_DE.UTF-8 fr_FR.UTF-8 nl_NL.UTF-8 es_ES.UTF-8)

# install_locales: generates every locale of LOCALES that `locale -a` does not list yet.
install_locales() {
  local want=() l have
  have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
  for l in "${LOCALES[@]}"; do
    grep -qx "$(echo "$l" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')" <<<"$have" || want+=("$l")
  done
  [ ${#want[@]} -eq 0 ] && return 0
  local SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "install-deps: generating the locales ${want[*]}..." >&2
  for l in "${want[@]}"; do
    $SUDO localedef -i "${l%%.*}" -c -f UTF-8 -A /usr/share/locale/locale.alias "$l" >/dev/null 2>&1 ||
      { echo "install-deps: could not generate the locale $l" >&2; exit 1; }
  done
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && { install_locales; exit 0; }

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
log=$(mktemp)
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${#missing[@]} Debian package(s) (a fresh machine takes several minutes)..." >&2
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "install-deps: failed to install: ${missing[*]}" >&2
  exit 1
fi
rm -f "$log"
install_locales
