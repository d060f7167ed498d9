#!/usr/bin/env bash
# Regenerates the binary files shipped beside the program:
#
#   whead.dat   44-byte WAV header template (8-bit mono PCM, 22050 Hz, empty data chunk)
#   null.dat    10 ms of silence as an 8-bit mono WAV (221 samples of 128)
#   logo.dat    the About window's clip: an animated GIF, 164 x 124, 16 frames of 80 ms
#   splash.bmp  the start-up picture, 320 x 200, 256-colour BMP
#   ksynth.png  the program icon, 32 x 32 RGBA
#
# The WAV files, the clip and the icon are written byte by byte by the Python below, so
# they come out identical anywhere. The splash picture is drawn by Python and lettered with
# ImageMagick 6 (convert) using the DejaVu and Noto Sans CJK fonts; other versions of
# ImageMagick or of the fonts may give a slightly different file.
#
# The build does not run this script; run it by hand after changing a picture and commit
# the results:   resources/make_resources.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- whead.dat and null.dat -------------------------------------------------------------
python3 - "$here" <<'PY'
import struct, sys, os

def wav(samples, rate=22050):
    data = bytes(samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate, 1, 8)
    header += b"data" + struct.pack("<I", len(data))
    assert len(header) == 44
    return header + data

out = sys.argv[1]
with open(os.path.join(out, "whead.dat"), "wb") as f:
    f.write(wav([]))
with open(os.path.join(out, "null.dat"), "wb") as f:
    f.write(wav([128] * 221))
PY

# --- logo.dat -----------------------------------------------------------------------------
python3 - > "$here/logo.dat" <<'PY'
import math, struct, sys

W, H = 164, 124
FRAMES = 16
DELAY_CS = 8  # 80 ms

PAL = [
    (192, 192, 192),  # 0 background
    (255, 255, 255),  # 1 bevel light
    (128, 128, 128),  # 2 bevel shadow
    (0, 0, 0),        # 3 black
    (0, 32, 16),      # 4 screen
    (0, 84, 40),      # 5 grid
    (0, 170, 60),     # 6 wave glow
    (120, 255, 140),  # 7 wave
    (0, 0, 128),      # 8 letters
    (64, 64, 200),    # 9 letters lit
    (255, 230, 0),    # 10 pen / bar top
    (230, 40, 40),    # 11 bar red
    (40, 180, 40),    # 12 bar green
    (96, 96, 96),     # 13 letter shadow
    (160, 160, 255),  # 14 letters flash
    (0, 0, 0),        # 15 spare
]

# 5 x 7 pixel glyphs of our own.
GLYPHS = {
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "S": [".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."],
}

def frame(f):
    px = [[0] * W for _ in range(H)]

    def put(x, y, c):
        if 0 <= x < W and 0 <= y < H:
            px[y][x] = c

    def rect(x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                put(x, y, c)

    t = f / FRAMES  # 0..1 over the loop

    # "KS" in chunky pixels, the highlight running across the letters.
    S = 4
    ox, oy = 8, 6
    for i, ch in enumerate("KS"):
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, bit in enumerate(row):
                if bit != "X":
                    continue
                x0 = ox + (i * 6 + gx) * S
                y0 = oy + gy * S
                rect(x0 + 2, y0 + 2, x0 + S + 1, y0 + S + 1, 13)
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, bit in enumerate(row):
                if bit != "X":
                    continue
                x0 = ox + (i * 6 + gx) * S
                y0 = oy + gy * S
                col = i * 6 + gx
                lit = (col - f) % FRAMES
                c = 14 if lit == 0 else 9 if lit in (1, 15) else 8
                rect(x0, y0, x0 + S - 1, y0 + S - 1, c)

    # Level meter: eight bars bouncing to the right of the letters.
    bx0, base = 64, 34
    for b in range(8):
        level = 0.5 + 0.5 * math.sin(2 * math.pi * (t * (1 + b % 3) + b * 0.37))
        n = 1 + round(level * 6)
        for k in range(n):
            y = base - k * 4
            c = 12 if k < 3 else 10 if k < 5 else 11
            rect(bx0 + b * 12, y - 2, bx0 + b * 12 + 9, y, c)

    # Screen with a sunken bevel.
    sx0, sy0, sx1, sy1 = 6, 42, 157, 117
    rect(sx0 - 2, sy0 - 2, sx1 + 2, sy1 + 2, 1)
    rect(sx0 - 2, sy0 - 2, sx1 + 1, sy0 - 1, 2)
    rect(sx0 - 2, sy0 - 2, sx0 - 1, sy1 + 1, 2)
    rect(sx0, sy0, sx1, sy1, 4)
    cy = (sy0 + sy1) // 2
    for x in range(sx0 + 2, sx1, 2):
        put(x, cy, 5)
    for gx in range(sx0 + 19, sx1, 19):
        for y in range(sy0 + 2, sy1, 3):
            put(gx, y, 5)
    for gy in (cy - 19, cy + 19):
        for x in range(sx0 + 1, sx1, 4):
            put(x, gy, 5)

    # The wave: a sine scrolling one period per loop, drawn from the left up to a pen that
    # sweeps across the screen, while the amplitude breathes.
    width = sx1 - sx0 - 3
    period = width / 2.0
    amp = 30 * (0.7 + 0.3 * math.cos(2 * math.pi * t))
    pen = sx0 + 2 + round(width * min(1.0, (f + 1) / (FRAMES * 0.75)))
    prev = None
    for x in range(sx0 + 2, pen + 1):
        y = cy - round(amp * math.sin(2 * math.pi * ((x - sx0) / period - t)))
        lo, hi = (y, y) if prev is None else (min(prev, y), max(prev, y))
        for yy in range(lo - 1, hi + 2):
            if px[yy][x] != 7:
                px[yy][x] = 6
        for yy in range(lo, hi + 1):
            px[yy][x] = 7
        prev = y
    if prev is not None:
        rect(pen - 1, prev - 1, pen + 1, prev + 1, 10)
    return px


def lzw(pixels, min_size):
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    out, acc, nbits = bytearray(), 0, 0
    size = min_size + 1

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    nxt = eoi + 1
    emit(clear)
    cur = (pixels[0],)
    for p in pixels[1:]:
        cand = cur + (p,)
        if cand in table:
            cur = cand
            continue
        emit(table[cur])
        if nxt < 4096:
            table[cand] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            nxt = eoi + 1
            size = min_size + 1
        cur = (p,)
    emit(table[cur])
    emit(eoi)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\0")


gif = bytearray(b"GIF89a")
gif += struct.pack("<HHBBB", W, H, 0xF3, 0, 0)  # global table of 16 colours
for r, g, b in PAL:
    gif += bytes((r, g, b))
gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
for f in range(FRAMES):
    px = frame(f)
    flat = [c for row in px for c in row]
    gif += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x04, DELAY_CS, 0, 0)
    gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0)
    gif += bytes([4]) + sub_blocks(lzw(flat, 4))
gif += b"\x3B"
sys.stdout.buffer.write(gif)
PY

# --- ksynth.png ---------------------------------------------------------------------------
python3 - > "$here/ksynth.png" <<'PY'
import math, struct, sys, zlib

N = 32      # icon size in pixels
SS = 4      # supersampling per axis
R = 6.0     # corner radius
M = 1.0     # margin around the square

def inside_square(x, y):
    # Rounded square from M to N - M.
    lo, hi = M + R, N - M - R
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= R * R

def wave_y(x):
    # Two cycles of a sine whose amplitude decays like a struck note.
    u = (x - 5.0) / 22.0
    return 16.0 - 8.5 * math.exp(-1.6 * u) * math.sin(2 * math.pi * 2 * u)

def on_wave(x, y):
    if not 5.0 <= x <= 27.0:
        return False
    # Distance to the curve, measured along a small neighbourhood for an even stroke.
    best = min(math.hypot(x - (x + dx), y - wave_y(x + dx))
               for dx in [k * 0.1 for k in range(-15, 16)])
    return best <= 1.15

def sample(x, y):
    if not inside_square(x, y):
        return None
    if on_wave(x, y):
        return (255, 236, 64)
    # Vertical banded gradient, navy to teal, with a faint scope grid.
    band = int(y / 4)
    top, bottom = (24, 28, 96), (16, 112, 128)
    k = band / 7
    c = tuple(round(top[i] + (bottom[i] - top[i]) * k) for i in range(3))
    if abs(y - 16.0) < 0.3 or abs(x - 16.0) < 0.3:
        c = tuple(min(255, v + 40) for v in c)
    return c

rows = bytearray()
for py in range(N):
    rows.append(0)
    for px in range(N):
        acc = [0, 0, 0]
        cover = 0
        for sy in range(SS):
            for sx in range(SS):
                c = sample(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                if c is not None:
                    cover += 1
                    for i in range(3):
                        acc[i] += c[i]
        if cover:
            rows += bytes(round(a / cover) for a in acc) + bytes([round(255 * cover / SS / SS)])
        else:
            rows += b"\0\0\0\0"

def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
png += chunk(b"IEND", b"")
sys.stdout.buffer.write(png)
PY

# --- splash.bmp ---------------------------------------------------------------------------
# Background, tone burst and grid floor in Python; the lettering in ImageMagick.
python3 - > "$work/splash.ppm" <<'PY'
import math, sys

W, H = 320, 200
HORIZON = 136
img = [[(0, 0, 0)] * W for _ in range(H)]

def put(x, y, c):
    if 0 <= x < W and 0 <= y < H:
        img[y][x] = c

def lerp(a, b, k):
    return tuple(round(a[i] + (b[i] - a[i]) * k) for i in range(3))

# Sky in bands of eight rows, night blue into violet.
for y in range(HORIZON):
    k = (y // 8) / (HORIZON // 8)
    c = lerp((6, 6, 36), (84, 20, 104), k)
    for x in range(W):
        img[y][x] = c

# Stars from a fixed linear congruential sequence.
seed = 20240601
def rnd(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return (seed >> 8) % n
for _ in range(70):
    x, y = rnd(W), rnd(HORIZON - 30)
    put(x, y, (255, 255, 255) if rnd(4) == 0 else (150, 150, 190))

# Floor with a grid running to a vanishing point on the horizon.
for y in range(HORIZON, H):
    for x in range(W):
        img[y][x] = (20, 0, 36)
grid = (200, 40, 160)
d = 3.0
while True:
    y = HORIZON + round(d)
    if y >= H:
        break
    for x in range(W):
        put(x, y, grid)
    d *= 1.6
for k in range(-10, 11):
    xb = W / 2 + k * 48  # where the line meets the bottom edge
    for y in range(HORIZON, H):
        t = 0.25 + 0.75 * (y - HORIZON) / (H - 1 - HORIZON)
        put(round(W / 2 + (xb - W / 2) * t), y, grid)
for x in range(W):
    put(x, HORIZON, (255, 110, 220))

# A tone burst: a stepped (sample-and-hold) sine inside its attack-hold-release envelope.
x0, xa, xh, xr = 22, 62, 190, 298
mid, amp = 112, 21
def env(x):
    if x < x0 or x > xr:
        return 0.0
    if x < xa:
        return (x - x0) / (xa - x0)
    if x < xh:
        return 1.0
    return 1.0 - (x - xh) / (xr - xh)
wave = (90, 230, 255)
prev = None
for x in range(x0, xr + 1):
    xs = x - (x - x0) % 3  # hold each sample for three pixels
    y = mid - round(amp * env(xs) * math.sin(2 * math.pi * (xs - x0) / 19.0))
    lo, hi = (y, y) if prev is None else (min(prev, y), max(prev, y))
    for yy in range(lo, hi + 1):
        put(x, yy, wave)
    prev = y
outline = (120, 255, 120)
for x in range(x0, xr + 1):
    if (x // 2) % 2:
        continue
    e = round(amp * env(x)) + 2
    put(x, mid - e, outline)
    put(x, mid + e, outline)

sys.stdout.buffer.write(b"P6 %d %d 255\n" % (W, H))
sys.stdout.buffer.write(bytes(v for row in img for c in row for v in c))
PY

latin=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
mono=/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
japanese=/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
for font in "$latin" "$mono" "$japanese"; do
    [[ -f $font ]] || { echo "missing font: $font" >&2; exit 1; }
done

# The title is lettered small without smoothing, then doubled for chunky pixels.
convert -background none -font "$latin" -pointsize 20 +antialias -fill '#ffd820' \
    label:KSynthesizer -trim +repage -scale 200% "$work/title.png"
convert "$work/title.png" -fill '#c02040' -colorize 100 "$work/shadow.png"
convert "$work/splash.ppm" \
    \( "$work/shadow.png" -repage +14+16 \) \( "$work/title.png" -repage +10+12 \) -flatten \
    -gravity North -font "$mono" -pointsize 12 +antialias -fill white \
        -annotate +0+66 '8-bit sound maker' \
    -gravity SouthEast -font "$japanese" -pointsize 16 -antialias -fill '#ffe0ff' \
        -annotate +8+4 '音を創る' \
    -gravity SouthWest -font "$mono" -pointsize 10 +antialias -fill '#c8c8ff' \
        -annotate +8+6 'Ver 1.1.1' \
    -type Palette -colors 256 -compress RLE BMP3:"$here/splash.bmp"

ls -l "$here"/whead.dat "$here"/null.dat "$here"/logo.dat "$here"/splash.bmp "$here"/ksynth.png
