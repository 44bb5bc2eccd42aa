# SPDX-License-Identifier: MIT
# What the package tests share, sourced by each: how they fail, how they make
# a package, what every .deb's fields and owners are, and how they check a
# text for Windows.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Makes the packages of cpack's CONFIG in FOLDER and prints the path of the
# one made, whose file name must match the extended regular expression NAME.
# Usage: make_package CONFIG FOLDER NAME
make_package() {
  local made
  cpack --config "$1" -B "$2" >/dev/null
  mapfile -t made < <(find "$2" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' \))
  ((${#made[@]} == 1)) || fail "expected one package, got ${made[*]}"
  [[ $(basename "${made[0]}") =~ ^$3$ ]] || fail "name: ${made[0]}"
  echo "${made[0]}"
}

# The fields that a .deb takes from the project: DEB's Version is the
# project's (BUILD's), its Maintainer the top CMakeLists.txt's, and its
# Priority optional. And every member is owned by root (0/0), as dpkg
# installs it, whoever made the package.
# Usage: check_deb DEB BUILD SOURCE
check_deb() {
  local version maintainer strangers
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$2/CMakeCache.txt")
  maintainer=$(sed -n 's/^set(MAINTAINERS "\(.*\)")$/\1/p' "$3/CMakeLists.txt")
  [[ -n $version && $(dpkg-deb --field "$1" Version) == "$version" ]] ||
    fail "Version: $(dpkg-deb --field "$1" Version); the project's: $version"
  [[ -n $maintainer && $(dpkg-deb --field "$1" Maintainer) == "$maintainer" ]] ||
    fail "Maintainer: $(dpkg-deb --field "$1" Maintainer); the project's: $maintainer"
  [[ $(dpkg-deb --field "$1" Priority) == optional ]] || fail "Priority: $(dpkg-deb --field "$1" Priority)"
  strangers=$(dpkg-deb --fsys-tarfile "$1" | tar -tv --numeric-owner | awk '$2 != "0/0"')
  [[ -z $strangers ]] || fail "members not owned by 0/0: $strangers"
}

# Every line of each FILE ends in CR LF, and no CR stands elsewhere: Notepad
# on older Windows shows a file of LF line ends as one line.
check_crlf() {
  local text lines
  for text in "$@"; do
    lines=$(tr -cd '\n' <"$text" | wc -c)
    ((lines > 0)) || fail "$(basename "$text") is empty"
    [[ $(grep -c $'\r$' "$text") == "$lines" && $(tr -cd '\r' <"$text" | wc -c) == "$lines" ]] ||
      fail "$(basename "$text") does not end every line, and only its lines, in CR LF"
  done
}
