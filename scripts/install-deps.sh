#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and only those that are missing.
set -euo pipefail

PACKAGES=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev
  libsqlite3-dev
  libxlsxwriter-dev
  libzip-dev
  libsodium-dev
  libbenchmark-dev
  ca-certificates
  fonts-morisawa-bizud-gothic fonts-morisawa-bizud-mincho fonts-noto-color-emoji fontconfig
  fonts-noto-cjk
  python3-openpyxl
  poppler-utils
  libreoffice-calc-nogui
  libmecab-dev mecab-ipadic-utf8
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
