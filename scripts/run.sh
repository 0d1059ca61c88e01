#!/usr/bin/env bash
# Builds Tarvo and starts the desktop program in the staged run directory (build/run), whose
# "Poser Exports" folder holds the generated sample walk animation. Without a display it
# converts the sample with tarvo-batch into "MAX Imports" instead.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

cd build/run
if [ -x ./tarvo ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ./tarvo "$@"
fi

# No display: take the sample along the same road without the window, into "MAX Imports".
echo "run: no display (\$DISPLAY or \$WAYLAND_DISPLAY); converting the sample with tarvo-batch convert instead"
frames=()
for f in "Poser Exports"/walk_*.obj; do frames+=("$f"); done
./tarvo-batch convert "Poser Exports/walk_0.obj" "${frames[@]}" \
    -o "MAX Imports/walk.ms" --weld 0.0001 --optimize 65 --json
echo "run: wrote MAX Imports/walk.ms, MAX Imports/walk_0.3ds and MAX Imports/walk.mat in $(pwd)"
