#!/usr/bin/env bash
# Builds the Debian package of a build tree with cpack and installs the tree
# with `cmake --install`, both into a scratch directory, and checks what they
# hold: the program (which must start and tell its version), the manual page,
# the README, the copyright file and the change log, the bash completion,
# nothing outside /usr in the package, its control fields, a Depends that
# names the package of every library the program loads with its least
# version, and no library linked in. Then lintian, which must report no
# error and no warning.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION CMAKE CPACK [LINTIAN]
# LINTIAN is "lintian" (the default) or "no-lintian" (a sanitizer build,
# whose program no package ships).
# Exit 0 passed, 1 failed, 77 skipped (no dpkg or dpkg-deb).
set -u
build=$1 source=$2 version=$3 cmake=$4 cpack=$5 lintian=${6:-lintian}

for tool in dpkg dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (the package test needs dpkg and dpkg-deb)"
    exit 77
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quox-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The binary of a sanitizer build looks for leaks at its end; the end-to-end
# tests look for those, this test looks at the package.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The three files an install gives, below the prefix, and the same sources.
check_tree() {
  local what=$1 prefix=$2
  local program=$prefix/bin/quoxcfg
  local page=$prefix/share/man/man1/quoxcfg.1.gz
  local readme=$prefix/share/doc/quoxcfg/README.md
  if [ -f "$program" ] && [ -x "$program" ]; then
    local first
    first=$("$program" --version </dev/null 2>"$scratch/version.err" | head -n 1)
    [ "$first" = "quoxcfg $version" ] ||
      fail "$what: '$program --version' printed '$first' first, not 'quoxcfg $version'" \
        "(stderr: $(head -c 300 "$scratch/version.err"))"
  else
    fail "$what: no executable bin/quoxcfg"
  fi
  if [ ! -f "$page" ]; then
    fail "$what: no share/man/man1/quoxcfg.1.gz"
  elif ! gzip -dc "$page" | cmp -s - "$source/docs/quoxcfg.1"; then
    fail "$what: share/man/man1/quoxcfg.1.gz is not docs/quoxcfg.1 compressed"
  fi
  cmp -s "$readme" "$source/README.md" || fail "$what: share/doc/quoxcfg/README.md is not README.md"
  cmp -s "$prefix/share/doc/quoxcfg/copyright" "$source/docs/copyright" ||
    fail "$what: share/doc/quoxcfg/copyright is not docs/copyright"
  gzip -dc "$prefix/share/doc/quoxcfg/changelog.gz" 2>/dev/null | cmp -s - "$source/docs/changelog" ||
    fail "$what: share/doc/quoxcfg/changelog.gz is not docs/changelog compressed"
  cmp -s "$prefix/share/bash-completion/completions/quoxcfg" "$source/completion/quoxcfg" ||
    fail "$what: share/bash-completion/completions/quoxcfg is not completion/quoxcfg"
}

# The copyright file names its holder and says that no licence is granted;
# the change log's newest entry is this version's.
grep -Eq '^Copyright [0-9]{4}(-[0-9]{4})? [^ ]' "$source/docs/copyright" ||
  fail "docs/copyright has no 'Copyright YEAR HOLDER' line"
grep -q 'No licence has been granted' "$source/docs/copyright" ||
  fail "docs/copyright does not say that no licence has been granted"
first=$(head -n 1 "$source/docs/changelog")
[ "$first" = "quoxcfg ($version) unstable; urgency=medium" ] ||
  fail "docs/changelog begins '$first', not with version $version"

# The package, made from this build tree into the scratch directory.
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  fail "cpack could not make the package"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$scratch/pkg/quoxcfg_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  fail "cpack made no $(basename "$deb"); it made: $(cd "$scratch/pkg" && ls -- *.deb 2>/dev/null)"
  exit 1
fi

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
for expected in "Package=quoxcfg" "Version=$version" "Architecture=$arch" "Section=misc"; do
  got=$(field "${expected%%=*}")
  [ "$got" = "${expected#*=}" ] || fail "control field ${expected%%=*} is '$got', not '${expected#*=}'"
done
maintainer=$(field Maintainer)
echo "$maintainer" | grep -Eq '^[^<>@]+ <[^<>@ ]+@[a-z0-9-]+(\.[a-z0-9-]+)+>$' ||
  fail "the Maintainer '$maintainer' is no 'Name <user@host.domain>'"
case "$maintainer" in
  *@localhost* | *.localdomain*) fail "the Maintainer's mail host is no real one: $maintainer" ;;
esac
[ -n "$(field Description)" ] || fail "no Description"

# Every path in the package lies under /usr and belongs to root.
dpkg-deb -c "$deb" >"$scratch/contents"
awk '$2 != "root/root" || $6 !~ /^\.\/(usr\/.*)?$/' "$scratch/contents" >"$scratch/stray"
[ -s "$scratch/stray" ] && fail "entries outside ./usr or not root/root:" "$(head -n 5 "$scratch/stray")"

# Depends: the package that owns each library the program names (as dpkg
# knows it), and libc6 at least as new as the newest GLIBC_ version used.
owner_of() {
  local path=$1 candidate
  for candidate in "$path" "$(readlink -f "$path")"; do
    for candidate in "$candidate" "/usr$candidate" "${candidate#/usr}"; do
      dpkg-query -S "$candidate" 2>/dev/null | awk -F: '!/^diversion/ { print $1; exit }' | grep . &&
        return 0
    done
  done
  return 1
}
depends=$(field Depends)
unversioned=$(echo "$depends" | tr ',' '\n' | grep -v '(>= [^)]*)' | sed 's/^ *//')
[ -z "$unversioned" ] && [ -n "$depends" ] ||
  fail "Depends '$depends' names packages without a version: $unversioned"
depends_names=" $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | tr '\n' ' ') "
if command -v objdump >/dev/null 2>&1; then
  binary=$build/quoxcfg
  for soname in $(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(ldd "$binary" | awk -v so="$soname" '$1 == so && $2 == "=>" { print $3 } $1 ~ "/" so "$" { print $1 }' |
      head -n 1)
    if [ -z "$path" ]; then
      fail "ldd does not find $soname"
      continue
    fi
    owner=$(owner_of "$path") || {
      fail "no installed package owns $soname ($path)"
      continue
    }
    case "$depends_names" in
      *" $owner "*) ;;
      *) fail "Depends '$depends' lacks $owner, the package of $soname" ;;
    esac
  done
  glibc=$(objdump -p "$binary" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -n 1)
  libc_floor=$(echo "$depends" | tr ',' '\n' | sed -n 's/^ *libc6 *(>= *\([^)]*\)).*/\1/p')
  if [ -n "$glibc" ] && ! dpkg --compare-versions "${libc_floor:-0}" ge "$glibc"; then
    fail "the program uses GLIBC_$glibc, Depends asks for libc6 (>= ${libc_floor:-any})"
  fi
else
  echo "note: objdump is missing; Depends is not compared with the program's libraries"
fi

# The package's files, unpacked as dpkg would install them.
dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
check_tree "package" "$scratch/root/usr"
# Debian links every program to the shared libraries of its packages.
if command -v objdump >/dev/null 2>&1; then
  objdump -p "$scratch/root/usr/bin/quoxcfg" | grep -q 'NEEDED *libtinfo\.so' ||
    fail "the packaged program has the terminfo library linked in, not shared"
fi

if [ "$lintian" = lintian ]; then
  if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 ||
      fail "lintian reports errors or warnings:" "$(grep -E '^[EW]: ' "$scratch/lintian.log")" \
        "$(grep -vE '^[EWIPNX]: |root privileges' "$scratch/lintian.log")"
  else
    fail "lintian is not installed ('make deps' installs it)"
  fi
fi

# The same files from cmake --install, and no other.
if "$cmake" --install "$build" --prefix "$scratch/inst" >"$scratch/install.log" 2>&1; then
  check_tree "cmake --install" "$scratch/inst"
  (cd "$scratch/root/usr" 2>/dev/null && find . ! -type d | sort) >"$scratch/package.files"
  (cd "$scratch/inst" 2>/dev/null && find . ! -type d | sort) >"$scratch/install.files"
  diff -u "$scratch/package.files" "$scratch/install.files" >"$scratch/files.diff" ||
    fail "the package and cmake --install hold different files:" "$(cat "$scratch/files.diff")"
else
  cat "$scratch/install.log"
  fail "cmake --install failed"
fi

[ $status -eq 0 ] && echo "package $(basename "$deb") (Depends: $depends) and cmake --install:" \
  "as expected$([ "$lintian" = lintian ] && echo "; lintian: no error, no warning")"
exit $status
