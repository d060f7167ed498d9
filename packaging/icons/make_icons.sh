#!/usr/bin/env bash
# Regenerates the desktop icons from the design of resources/ksynth.png: a rounded square with
# a navy-to-teal banded background, a faint scope cross and a yellow decaying sine.
#
#   ksynth.svg       the scalable icon, on a 32 x 32 grid
#   ksynth-<N>.png   the same picture at N x N pixels for N in 16 32 48 64 128 256
#
# The SVG is written by the Python below; the PNGs are rendered from it with rsvg-convert
# (Debian package librsvg2-bin). The build does not run this script; run it by hand after
# changing the icon and commit the results:   packaging/icons/make_icons.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is missing: apt-get install librsvg2-bin"; exit 1; }

python3 - > "$here/ksynth.svg" <<'PY'
import math

TOP, BOTTOM = (24, 28, 96), (16, 112, 128)

def band_colour(band, lift=0):
    k = band / 7
    return "#%02x%02x%02x" % tuple(
        min(255, round(TOP[i] + (BOTTOM[i] - TOP[i]) * k) + lift) for i in range(3))

def wave_y(x):
    # Two cycles of a sine whose amplitude decays like a struck note.
    u = (x - 5.0) / 22.0
    return 16.0 - 8.5 * math.exp(-1.6 * u) * math.sin(2 * math.pi * 2 * u)

out = []
out.append('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">')
out.append('  <title>KSynthesizer</title>')
out.append('  <defs>')
out.append('    <clipPath id="square"><rect x="1" y="1" width="30" height="30" rx="6"/></clipPath>')
# The stroke ends are cut straight up and down, as in the 32-pixel icon.
out.append('    <clipPath id="span"><rect x="5" y="0" width="22" height="32"/></clipPath>')
out.append('  </defs>')
out.append('  <g clip-path="url(#square)">')
for band in range(8):
    out.append('    <rect x="0" y="%d" width="32" height="4" fill="%s"/>' % (4 * band, band_colour(band)))
# The scope cross: each band lightened where the lines cross it.
for band in range(8):
    out.append('    <rect x="15.7" y="%d" width="0.6" height="4" fill="%s"/>'
               % (4 * band, band_colour(band, 40)))
out.append('    <rect x="0" y="15.7" width="32" height="0.3" fill="%s"/>' % band_colour(3, 40))
out.append('    <rect x="0" y="16" width="32" height="0.3" fill="%s"/>' % band_colour(4, 40))
points = []
x = 4.0
while x <= 28.0 + 1e-9:
    points.append("%.2f,%.2f" % (x, wave_y(x)))
    x += 0.25
out.append('    <path clip-path="url(#span)" fill="none" stroke="#ffec40" stroke-width="2.3"'
           ' stroke-linejoin="round"')
out.append('          d="M%s L%s"/>' % (points[0], " ".join(points[1:])))
out.append('  </g>')
out.append('</svg>')
print("\n".join(out))
PY

for size in 16 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --format png "$here/ksynth.svg" \
        > "$here/ksynth-$size.png"
done
ls -l "$here"/ksynth.svg "$here"/ksynth-*.png
