#!/usr/bin/env bash
# Sets up, builds and runs embedview in the current terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" >&2
log="$root/build/run-embedview.log"
mkdir -p "$root/build"
if ! { cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$root/build" -j"$(nproc)" --target embedview; } >"$log" 2>&1; then
  tail -40 "$log" >&2
  echo "The build failed; the whole log is in $log" >&2
  exit 1
fi
exec "$root/build/bin/embedview"
