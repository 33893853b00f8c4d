# Shared by scripts/run and scripts/test: installs what is missing.
# shellcheck shell=bash

TOLVARIS_PACKAGES=(
  # build
  cmake make g++ pkg-config
  # program (Qt Charts' CMake package needs Qt OpenGL's development files)
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-qpa-plugins libqt6sql6-sqlite qt6-translations-l10n
  libsqlite3-dev libpq-dev libxlsxwriter-dev libsodium-dev fonts-wqy-microhei
)
TOLVARIS_TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  xvfb xauth xdotool imagemagick python3-openpyxl sqlite3 locales postgresql-15
)

tolvaris_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the given Debian packages that are not installed yet.
tolvaris_install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    tolvaris_sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive tolvaris_sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# A throwaway PostgreSQL server for the tests: a new cluster in a temporary
# folder, listening on 127.0.0.1 and a socket in that folder on a free port,
# trusting every local connection (it holds nothing and lives for one run);
# with TOLVARIS_PG_PASSWORD set, asking for that password instead.
# The server refuses to run as root, so under root the cluster belongs to the
# postgres system user (nobody when there is none). Sets TOLVARIS_PG_DIR and
# exports TOLVARIS_TEST_PG_URL; tolvaris_pg_stop ends it and removes the folder.
tolvaris_pg_start() {
  local bin=${TOLVARIS_PG_BIN:-/usr/lib/postgresql/15/bin}
  local user as=()
  user=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then
    user=postgres
    id -u "$user" >/dev/null 2>&1 || user=nobody
    as=(runuser -u "$user" --)
  fi
  TOLVARIS_PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tolvaris-pg.XXXXXX")
  chmod 700 "$TOLVARIS_PG_DIR"
  [ ${#as[@]} -eq 0 ] || chown "$user" "$TOLVARIS_PG_DIR"
  local auth=(--auth=trust)
  if [ -n "${TOLVARIS_PG_PASSWORD:-}" ]; then
    printf '%s\n' "$TOLVARIS_PG_PASSWORD" >"$TOLVARIS_PG_DIR/password"
    [ ${#as[@]} -eq 0 ] || chown "$user" "$TOLVARIS_PG_DIR/password"
    auth=(--auth=scram-sha-256 "--pwfile=$TOLVARIS_PG_DIR/password")
  fi
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  # The user may not enter the folder the script was started from.
  (
    cd "$TOLVARIS_PG_DIR"
    "${as[@]}" "$bin/initdb" -D "$TOLVARIS_PG_DIR/data" -U "$user" "${auth[@]}" -E UTF8 --locale=C.UTF-8 \
      >"$TOLVARIS_PG_DIR/initdb.log" 2>&1 || { cat "$TOLVARIS_PG_DIR/initdb.log" >&2; exit 1; }
    "${as[@]}" "$bin/pg_ctl" -D "$TOLVARIS_PG_DIR/data" -l "$TOLVARIS_PG_DIR/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $TOLVARIS_PG_DIR -c fsync=off -c synchronous_commit=off" \
      start >/dev/null || { cat "$TOLVARIS_PG_DIR/server.log" >&2; exit 1; }
  )
  TOLVARIS_PG_USER=$user
  export TOLVARIS_TEST_PG_URL="postgresql://$user@127.0.0.1:$port/postgres"
  echo "PostgreSQL for the tests: $TOLVARIS_TEST_PG_URL"
}

tolvaris_pg_stop() {
  [ -n "${TOLVARIS_PG_DIR:-}" ] || return 0
  local bin=${TOLVARIS_PG_BIN:-/usr/lib/postgresql/15/bin}
  if [ -f "$TOLVARIS_PG_DIR/data/postmaster.pid" ]; then
    local as=()
    [ "$(id -u)" -ne 0 ] || as=(runuser -u "$TOLVARIS_PG_USER" --)
    (cd "$TOLVARIS_PG_DIR" && "${as[@]}" "$bin/pg_ctl" -D "$TOLVARIS_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1) || true
  fi
  rm -rf "$TOLVARIS_PG_DIR"
  TOLVARIS_PG_DIR=
}

# A Chinese UTF-8 locale when it can be had, C.UTF-8 otherwise.
tolvaris_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    if command -v localedef >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ]; then
      localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 >/dev/null 2>&1 || true
    fi
  fi
  if locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then echo zh_CN.UTF-8; else echo C.UTF-8; fi
}

# Writes the desktop entry of the program installed in PREFIX (the folder
# with tolvaris and tolvaris.png) into the user's applications folder, so it
# starts from the desktop's menu like any other program.
tolvaris_desktop_entry() {
  local prefix=$1
  local apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
  mkdir -p "$apps"
  cat >"$apps/tolvaris.desktop" <<EOF
[Desktop Entry]
Type=Application
Version=1.0
Name=Tolvaris
Name[zh_CN]=保险代理业务秘书
Comment=Business secretary for insurance agents
Comment[zh_CN]=保险代理业务秘书：客户、保单、结算与统计
Exec="$prefix/tolvaris"
Icon=$prefix/tolvaris.png
Terminal=false
Categories=Office;Finance;
EOF
  # Menus that keep a cache pick the entry up at once.
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$apps" >/dev/null 2>&1 || true
  fi
  echo "Desktop entry: $apps/tolvaris.desktop"
}
