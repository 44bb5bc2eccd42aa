#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the web page: the time from Run to the first prompt (the median
# of 20 runs, of this tree's page and of another build's, side by side, when
# its site folder is given) and the size of the page's own files (all but
# the terminal widget and the programs), and a 10 MB paste: the browser's
# memory above the tab at rest, and the time Ctrl+C and Stop take to end
# the program meanwhile; and what parts of one paste cost on their own.
# Writes bench/page-results.md.
#
#   bench/page.sh [OTHER-SITE]   (e.g. another checkout's build/web/web/site)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
site=build/web/web/site
sites=("$site")
[[ $# -eq 0 ]] || sites+=("$1")

export NODE_PATH=$PWD/build/web/web/npm/node_modules
export CHROMIUM=${CHROMIUM:-$(command -v chromium || command -v chromium-browser)}
export XDG_CONFIG_HOME=$PWD/build/web/web/browser/config XDG_CACHE_HOME=$PWD/build/web/web/browser/cache
mapfile -t results < <(node bench/page_start.js web/serve.py 20 "${sites[@]}")
# A program that waits for one long line (blanks), and one that refuses
# each line and asks again (its family's refused answers).
pastes=("$(node bench/page_paste.js web/serve.py "$site" sportpick)"
  "$(node bench/page_paste.js web/serve.py "$site" vacation tests/families/vacation.json)")

# What the paste of refused months costs in parts: the paste, the widget, and
# the page without the widget.
parts=$(node bench/page_parts.js web/serve.py "$site" tests/families/vacation.json)

mapfile -t programs < <(cut -d' ' -f1 build/web/programs.txt)
own=0
for file in "$site"/*; do
  name=$(basename "$file")
  case $name in
    xterm.* | serve.py) continue ;;
  esac
  for program in "${programs[@]}"; do
    [[ $name != "$program".js && $name != "$program".wasm ]] || continue 2
  done
  own=$((own + $(stat -c %s "$file")))
done

# A row of a table: the members Names of a JSON line, in order (a list's
# items with blanks between).
row() {
  python3 -c 'import json, sys
r = json.loads(sys.argv[1])
cell = lambda v: " ".join(map(str, v)) if isinstance(v, list) else str(v)
print("| " + " | ".join(cell(r[name]) for name in sys.argv[2:]) + " |")' "$@"
}

{
  echo "# The web page"
  echo
  echo "From Run to the first prompt, median of 20 runs (ms), sites taking turns:"
  echo
  echo "| site | median | runs |"
  echo "| --- | --- | --- |"
  for line in "${results[@]}"; do
    row "$line" site median runs
  done
  echo
  echo "The page's own files (all but xterm.js, its style sheet, serve.py and the programs): $own bytes."
  echo
  echo "A 10 MB paste (blanks into sportpick's one line; refused months, a line each, into"
  echo "vacation, measured for 20 s at most), the resident size of the browser's processes"
  echo "(MB; the tab: the one process that grew most) and the time from Ctrl+C and from Stop,"
  echo "pressed while a paste is typed, to the program's end (ms):"
  echo
  echo "| program | at rest | peak, above rest | the tab, above rest | JS heap at rest | JS heap after | characters typed | Ctrl+C | Stop |"
  echo "| --- | --- | --- | --- | --- | --- | --- | --- | --- |"
  for line in "${pastes[@]}"; do
    row "$line" program idleMB aboveIdleMB tabAboveIdleMB idleJsHeapMB jsHeapMB typedWhileMeasured \
      ctrlCms stopms
  done
  echo
  echo "Of vacation's paste, parts, each on a fresh page (the tab above rest, MB): the paste"
  echo "alone, with no program running; the terminal widget alone, given that paste's echo and"
  echo "the program's output, with no program, line mode or paste; the page without the widget"
  echo "(paste, line mode and program, each long write answered unshown):"
  echo
  echo "| the paste alone | the widget alone | the page without the widget |"
  echo "| --- | --- | --- |"
  row "$parts" pasteAloneMB widgetAloneMB withoutWidgetMB
} | tee bench/page-results.md
