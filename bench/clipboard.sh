#!/bin/sh
# Times the clipboard path against what users would do instead, on a private X server:
#   ours:  look -> staged bitmap (stage_ms) and look -> written JPEG (total_ms), median of runs
#   peer:  xclip -o -t image/png | convert png:- -quality 80 out.jpg
# and the peak memory of staging and writing a 7680x4320 picture. Run from the repository root after a build.
set -eu
BUILD=${BUILD:-build}
RUNS=${RUNS:-5}
./scripts/deps.sh bench/packages.txt >/dev/null
WORK=$(mktemp -d)
trap 'kill $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$WORK/display" 2>/dev/null &
XVFB=$!
while [ ! -s "$WORK/display" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$WORK/display")"
export QT_QPA_PLATFORM=xcb

picture() { # WIDTH HEIGHT FILE: a busy screenshot-like picture
    /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import sys, numpy as np
from PIL import Image
w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rng = np.random.default_rng(7)
tile = rng.integers(0, 256, (h // 8, w // 8, 3), dtype=np.uint8)
img = np.kron(tile, np.ones((8, 8, 1), dtype=np.uint8))
img[::17] = 255
Image.fromarray(img).save(out, optimize=False)
PY
}

picture 3840 2160 "$WORK/4k.png"
xclip -selection clipboard -t image/png -i "$WORK/4k.png"
sleep 0.3
echo "3840x2160 PNG, $(stat -c %s "$WORK/4k.png") bytes"
echo "ours:  $("$BUILD/bench/bench_clipboard" "$WORK/ours.jpg" "$RUNS" 2>&1 | tail -1)"
CONVERT=/usr/bin/convert
[ -x "$CONVERT" ] || CONVERT=convert
best=""
for _ in $(seq "$RUNS"); do
    start=$(date +%s%N)
    xclip -selection clipboard -o -t image/png | "$CONVERT" png:- -quality 80 "$WORK/peer.jpg"
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    best="$best $ms"
done
echo "peer:  xclip | convert ms:$best (median $(echo $best | tr ' ' '\n' | sort -n | sed -n "$(( (RUNS + 1) / 2 ))p"))"

picture 7680 4320 "$WORK/8k.png"
xclip -selection clipboard -t image/png -i "$WORK/8k.png"
sleep 0.3
decoded=$((7680 * 4320 * 4))
peak=$(/usr/bin/time -f %M "$BUILD/bench/bench_clipboard" "$WORK/8k.jpg" 1 2>&1 >/dev/null | tail -1)
echo "7680x4320: PNG $(stat -c %s "$WORK/8k.png") bytes, JPEG $(stat -c %s "$WORK/8k.jpg") bytes, decoded $decoded bytes, peak RSS ${peak} KiB" \
     "($(echo "scale=2; $peak * 1024 / $decoded" | bc) x decoded)"
