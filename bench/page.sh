#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the web page: the time from Run to the first prompt (the median
# of 20 runs, of this tree's page and of another build's, side by side, when
# its site folder is given) and the size of the page's own files (all but
# the terminal widget and the programs). Writes bench/page-results.md.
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

{
  echo "# The web page"
  echo
  echo "From Run to the first prompt, median of 20 runs (ms), sites taking turns:"
  echo
  echo "| site | median | runs |"
  echo "| --- | --- | --- |"
  for line in "${results[@]}"; do
    python3 -c 'import json, sys
r = json.loads(sys.argv[1])
print("| %s | %s | %s |" % (r["site"], r["median"], " ".join(map(str, r["runs"]))))' "$line"
  done
  echo
  echo "The page's own files (all but xterm.js, its style sheet, serve.py and the programs): $own bytes."
} | tee bench/page-results.md
