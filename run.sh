#!/usr/bin/env bash
# Installs what is missing, builds Pictavon (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh ./run.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target pictavon
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Pictavon ist gebaut (build/pictavon), aber es gibt keine Anzeige:" >&2
    echo "DISPLAY und WAYLAND_DISPLAY sind leer. Starten Sie ./run.sh in einer Desktop-Sitzung" >&2
    echo "oder unter einem virtuellen Bildschirm: xvfb-run ./run.sh" >&2
    exit 2
fi
exec ./build/pictavon "$@"
