#!/usr/bin/python3
"""Draws the application icon (src/resources/icon.ico): a blue hexagon with a "Z".

Uses only Pillow (Debian's python3-pil). Each size is drawn at 4x and reduced, so the
small sizes stay sharp. Run from anywhere: /usr/bin/python3 tools/make_icon.py [output]
"""

import math
import os
import sys

from PIL import Image, ImageDraw

SIZES = [16, 24, 32, 48, 64, 128, 256]
ACCENT = (0, 163, 255, 255)   # #00A3FF
DARK = (18, 18, 18, 255)      # #121212
WHITE = (240, 240, 240, 255)


def hexagon(cx, cy, r):
    # pointy side up, like the project tab's "⬡"
    return [(cx + r * math.cos(math.radians(90 + 60 * k)),
             cy - r * math.sin(math.radians(90 + 60 * k))) for k in range(6)]


def draw(size):
    s = size * 4
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    c = s / 2
    d.polygon(hexagon(c, c, s * 0.48), fill=ACCENT)
    d.polygon(hexagon(c, c, s * 0.40), fill=DARK)
    # the "Z": top bar, diagonal, bottom bar
    x0, x1 = s * 0.31, s * 0.69
    y0, y1 = s * 0.30, s * 0.70
    t = s * 0.085
    d.rectangle([x0, y0, x1, y0 + t], fill=WHITE)
    d.rectangle([x0, y1 - t, x1, y1], fill=WHITE)
    d.polygon([(x1 - t * 1.3, y0 + t), (x1, y0 + t), (x0 + t * 1.3, y1 - t), (x0, y1 - t)],
              fill=ACCENT)
    return img.resize((size, size), Image.LANCZOS)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "src", "resources", "icon.ico")
    big = draw(256)
    # Pillow writes one entry per size, each resampled from the largest image
    # unless given; hand it the separately drawn images.
    images = [draw(n) for n in SIZES]
    big.save(out, format="ICO", sizes=[(n, n) for n in SIZES], append_images=images)
    print(out)


if __name__ == "__main__":
    main()
