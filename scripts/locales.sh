#!/usr/bin/env bash
# Generates the locales the date-time tests run under (Debian's locales package).
# Run as root on a fresh machine before the tests: scripts/locales.sh
set -euo pipefail

LOCALES=("ru_RU.UTF-8 UTF-8" "en_US.UTF-8 UTF-8" "ru_RU.CP1251 CP1251")

missing=0
for entry in "${LOCALES[@]}"; do
  name=${entry%% *}
  normalised=$(echo "${name}" | tr 'A-Z' 'a-z' | tr -d '-')
  locale -a | tr 'A-Z' 'a-z' | tr -d '-' | grep -qx "${normalised}" || missing=1
done
[ $missing -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing locales. Run as root: $0" >&2
  exit 1
fi
for entry in "${LOCALES[@]}"; do
  sed -i "s/^# *${entry}\$/${entry}/" /etc/locale.gen
  grep -qx "${entry}" /etc/locale.gen || echo "${entry}" >>/etc/locale.gen
done
locale-gen >/dev/null
