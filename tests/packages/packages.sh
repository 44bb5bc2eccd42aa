# SPDX-License-Identifier: MIT
# What the package tests share, sourced by each: how they fail, how they make
# a package, and how they check a text for Windows.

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
