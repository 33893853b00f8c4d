# Shared by scripts/run and scripts/test: installs what is missing.
# shellcheck shell=bash

TOLVARIS_PACKAGES=(
  # build
  cmake make g++ pkg-config
  # program
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-qpa-plugins libqt6sql6-sqlite qt6-translations-l10n
  libsqlite3-dev libxlsxwriter-dev libsodium-dev fonts-wqy-microhei
)
TOLVARIS_TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  xvfb xauth xdotool imagemagick python3-openpyxl sqlite3 locales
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
