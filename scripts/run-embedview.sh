#!/usr/bin/env bash
# Sets up, builds and runs embedview in the current terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" >&2
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target embedview >/dev/null
exec "$root/build/bin/embedview"
