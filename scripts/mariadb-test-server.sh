#!/usr/bin/env bash
# A private MariaDB server for the test suite: loopback only, a free port, a throw-away data
# folder, one database "tallomir_test" and one user "tallomir" with a random password.
#
#   mariadb-test-server.sh start   starts it and prints the ODBC connection string
#   mariadb-test-server.sh env     prints "export TL_MARIADB_CONNSTR=..." for a running server
#   mariadb-test-server.sh stop    stops it and removes its folder
#
# Everything lives in $TL_MARIADB_DIR (default: $TMPDIR/tallomir-mariadb): the data folder, the
# socket, the pid file, the server log and the file "connstr" holding the connection string.
# Give each concurrent test run its own TL_MARIADB_DIR.
set -euo pipefail

dir="${TL_MARIADB_DIR:-${TMPDIR:-/tmp}/tallomir-mariadb}"
connfile="$dir/connstr"
pidfile="$dir/mariadbd.pid"
sock="$dir/mariadbd.sock"

die() { echo "mariadb-test-server: $*" >&2; exit 1; }

find_bin() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return 0; fi
    for p in /usr/sbin /usr/libexec /usr/local/sbin /usr/local/bin; do
      [ -x "$p/$name" ] && { echo "$p/$name"; return 0; }
    done
  done
  return 1
}

# The name under which the MariaDB ODBC driver is registered; the library path when it has none.
odbc_driver() {
  local names="" n
  if command -v odbcinst >/dev/null 2>&1; then names=$(odbcinst -q -d 2>/dev/null | tr -d '[]' || true); fi
  for n in "MariaDB Unicode" "MariaDB ODBC 3.2 Driver" "MariaDB ODBC 3.1 Driver" "MariaDB ODBC 3.0 Driver" "MariaDB"; do
    if grep -qxF "$n" <<<"$names"; then echo "$n"; return 0; fi
  done
  for p in /usr/lib/*/odbc/libmaodbc.so /usr/lib/odbc/libmaodbc.so /usr/lib64/libmaodbc.so /usr/local/lib/libmaodbc.so \
           /usr/lib/*/libmaodbc.so; do
    [ -e "$p" ] && { echo "$p"; return 0; }
  done
  return 1
}

port_in_use() {
  if command -v ss >/dev/null 2>&1; then
    ss -Htln "sport = :$1" 2>/dev/null | grep -q .
  else
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
  fi
}

running() { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }

client() { "$CLIENT" --no-defaults --protocol=socket --socket="$sock" -uroot "$@"; }

start() {
  if running && [ -s "$connfile" ]; then cat "$connfile"; return 0; fi
  local mariadbd install_db driver
  mariadbd=$(find_bin mariadbd mysqld) || die "mariadbd not found (install mariadb-server)"
  install_db=$(find_bin mariadb-install-db mysql_install_db) || die "mariadb-install-db not found"
  CLIENT=$(find_bin mariadb mysql) || die "mariadb client not found"
  driver=$(odbc_driver) || die "the MariaDB ODBC driver is not installed (odbc-mariadb)"

  rm -rf "$dir"
  mkdir -p "$dir/data" "$dir/tmp"
  # mariadbd refuses to run as root unless told to.
  local user_opt=()
  [ "$(id -u)" -eq 0 ] && user_opt=(--user=root)

  # --force: on a fresh machine whose host name does not resolve, the installer otherwise refuses
  # to run (the server itself skips name resolution below, so the check serves nothing here).
  "$install_db" --no-defaults --force --auth-root-authentication-method=normal --skip-test-db \
    --datadir="$dir/data" --tmpdir="$dir/tmp" "${user_opt[@]}" >"$dir/install.log" 2>&1 \
    || { cat "$dir/install.log" >&2; die "mariadb-install-db failed"; }

  local port="" _
  for _ in $(seq 1 20); do
    port=$(( 20000 + (RANDOM % 20000) ))
    port_in_use "$port" && continue
    # A session of its own: a test that freezes the server (SIGSTOP, a host that stopped answering)
    # must not see it resumed by the kernel, which continues every stopped process of a process
    # group that becomes orphaned (as the test run's group may when one of its processes ends).
    # Started from this script (no job control) it is no group's leader, so setsid makes the
    # session in this process and $! stays the server's own.
    setsid "$mariadbd" --no-defaults "${user_opt[@]}" --datadir="$dir/data" --tmpdir="$dir/tmp" \
      --bind-address=127.0.0.1 --port="$port" --socket="$sock" --pid-file="$pidfile" \
      --log-error="$dir/server.log" --skip-name-resolve --innodb-buffer-pool-size=64M \
      --innodb-log-file-size=16M --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
      >/dev/null 2>&1 &
    local pid=$!
    for _ in $(seq 1 300); do
      if client -e "SELECT 1" >/dev/null 2>&1; then break; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if client -e "SELECT 1" >/dev/null 2>&1; then
      echo "$pid" >"$pidfile"
      break
    fi
    # Lost the port to another process, or a slow start: stop what may be left and retry.
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    port=""
  done
  [ -n "$port" ] || { tail -n 20 "$dir/server.log" >&2 2>/dev/null || true; die "the server did not start"; }

  local password
  password=$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 20 || true)
  client <<SQL || die "cannot create the test database and user"
CREATE DATABASE IF NOT EXISTS tallomir_test CHARACTER SET utf8mb4;
CREATE USER 'tallomir'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER 'tallomir'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON \`tallomir\\_test%\`.* TO 'tallomir'@'127.0.0.1';
GRANT ALL PRIVILEGES ON \`tallomir\\_test%\`.* TO 'tallomir'@'localhost';
FLUSH PRIVILEGES;
SQL

  printf 'DRIVER={%s};SERVER=127.0.0.1;PORT=%s;DATABASE=tallomir_test;UID=tallomir;PWD=%s\n' \
    "$driver" "$port" "$password" >"$connfile"
  cat "$connfile"
}

stop() {
  if running; then
    local pid
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    local _
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

env_line() {
  if ! running || [ ! -s "$connfile" ]; then die "no server is running in $dir"; fi
  printf "export TL_MARIADB_CONNSTR='%s'\n" "$(cat "$connfile")"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  env) env_line ;;
  *) echo "usage: $0 {start|stop|env}" >&2; exit 2 ;;
esac
