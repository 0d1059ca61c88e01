#!/usr/bin/env bash
# Builds Tarvo and starts the desktop program in the staged run directory (build/run), whose
# "Poser Exports" folder holds the generated sample walk animation. Without a display, or
# before the desktop program exists, it shows what tarvo-batch reads from the sample instead.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

cd build/run
if [ -x ./tarvo ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ./tarvo "$@"
fi

if [ -x ./tarvo ]; then
    echo "run: no display (\$DISPLAY or \$WAYLAND_DISPLAY); showing the sample base mesh with tarvo-batch info"
else
    echo "run: the desktop program tarvo is not built yet; showing the sample base mesh with tarvo-batch info"
fi
exec ./tarvo-batch info "Poser Exports/walk_0.obj"
