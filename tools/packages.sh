# Sourced by ./run and ./test: installs the Debian packages that are missing, and only those.

RUN_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libagg-dev libtomlplusplus-dev libmodbus-dev fonts-wine
              qt6-translations-l10n)
TEST_PACKAGES=(clang-format googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-apps x11-xserver-utils imagemagick
               clang libclang-rt-14-dev fiu-utils libfiu-dev desktop-file-utils appstream dpkg-dev shared-mime-info
               libglib2.0-bin libreoffice-calc-nogui python3-pymodbus python3-serial-asyncio mbpoll)

ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  echo "Installing missing packages: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
