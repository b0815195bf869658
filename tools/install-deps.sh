#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: install-deps.sh [--optional PKG...] PKG...
# Packages after --optional are tried, but their failure is not an error
# (the tests that need them say they are skipped).
set -u
required=()
optional=()
target=required
for arg in "$@"; do
  case "$arg" in
    --optional) target=optional ;;
    *) if [ "$target" = required ]; then required+=("$arg"); else optional+=("$arg"); fi ;;
  esac
done

missing() {
  local out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || out+=("$p")
  done
  echo "${out[@]:-}"
}

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo_cmd="sudo"; fi
fi

need_req=$(missing "${required[@]}")
need_opt=""
[ ${#optional[@]} -gt 0 ] && need_opt=$(missing "${optional[@]}")
[ -z "$need_req$need_opt" ] && exit 0

export DEBIAN_FRONTEND=noninteractive
if [ ! -f /var/lib/apt/lists/lock ] || [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -mmin -1440 2>/dev/null | head -n 1)" ]; then
  $sudo_cmd apt-get update -qq || true
fi
if [ -n "$need_req" ]; then
  echo "Installing: $need_req"
  # shellcheck disable=SC2086
  $sudo_cmd apt-get install -y -qq --no-install-recommends $need_req || {
    $sudo_cmd apt-get update -qq && $sudo_cmd apt-get install -y -qq --no-install-recommends $need_req
  } || { echo "error: could not install $need_req" >&2; exit 1; }
fi
if [ -n "$need_opt" ]; then
  echo "Installing (optional): $need_opt"
  for p in $need_opt; do
    $sudo_cmd apt-get install -y -qq --no-install-recommends "$p" >/dev/null 2>&1 ||
      echo "note: optional package $p could not be installed; the tests that need it are skipped"
  done
fi
exit 0
