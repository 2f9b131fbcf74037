#!/usr/bin/env bash
# Checks that no folder includes a header of a higher layer. The layers,
# lowest first: platform; data; frame; calendar; payroll; personnel;
# monthcycle; report; then reports, declarations, payments, benefits and
# annual, which reach each other only through ZFormc or an interface declared
# in a lower layer and wired from app at start-up (report/ holds the hooks
# through which another subsystem makes a report kind, and the pieces they
# all use: the word engine, amounts in words, the text functions of
# layouts); app on top. A folder's ui/ stands in its folder's layer. Tests,
# benchmarks and the programs beside the layers (Empty's build tools,
# tests/) may include any layer: they put the subsystems together.
# Prints each include that breaks the order and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=(
  [platform]=0 [data]=1 [frame]=2 [calendar]=3 [payroll]=4 [personnel]=5
  [monthcycle]=6 [report]=7
  [reports]=8 [declarations]=8 [payments]=8 [benefits]=8 [annual]=8
  [app]=9
)
top=8 # the rank whose folders may not include each other

faults=0
for folder in "${!rank[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(sed -E 's/^[^"]*"([a-z_]+)\/.*/\1/' <<<"${rest#*:}")
    [ -n "${rank[$target]+x}" ] || continue
    mine=${rank[$folder]}
    theirs=${rank[$target]}
    if [ "$theirs" -gt "$mine" ] || { [ "$theirs" -eq "$top" ] && [ "$mine" -eq "$top" ] && [ "$target" != "$folder" ]; }; then
      echo "$file:$line: $folder (layer $mine) includes $target (layer $theirs): ${rest#*:}"
      faults=$((faults + 1))
    fi
  done < <(find "$folder" \( -path '*/tests' -o -path '*/bench' \) -prune -o \
             -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
           xargs -0 -r grep -nH -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' || true)
done

if [ "$faults" -gt 0 ]; then
  echo "check_layers: $faults include(s) of a higher layer" >&2
  exit 1
fi
echo "check_layers: every folder includes only its own layer and those below"
