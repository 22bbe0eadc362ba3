#!/usr/bin/env bash
# Fails when a source file in src/ includes a header of a folder above its
# own in src/layers.txt (the order, from the ground up), which would tie a
# lower layer to a higher one and, sooner or later, make a loop.
#
#   scripts/check-layers.sh [src folder]
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/../src" && pwd)}"
mapfile -t layers < <(grep -E '^[a-z]+$' "$src/layers.txt")
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

bad=0
for layer in "${layers[@]}"; do
  [ -d "$src/$layer" ] || continue
  while IFS=: read -r file line text; do
    target="$(sed -E 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z]+)/.*|\1|' <<<"$text")"
    [ -n "${rank[$target]+x}" ] || continue
    if [ "${rank[$target]}" -gt "${rank[$layer]}" ]; then
      echo "${file#"$src"/}:$line: $layer includes $target, which is above it in src/layers.txt: $text"
      bad=1
    fi
  done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$src/$layer"/*.h "$src/$layer"/*.cpp 2>/dev/null || true)
done
if [ "$bad" -ne 0 ]; then
  echo "check-layers: includes must go down the layers (src/layers.txt)" >&2
  exit 1
fi
echo "check-layers: every include in src/ goes down the layers (${layers[*]})"
