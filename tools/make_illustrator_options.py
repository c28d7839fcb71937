#!/usr/bin/python3
"""Draws src/resources/illustrator_export_options.png: a sketch of a vector editor's
save-options panel with the two options the project tab's info dialog asks for
("Create PDF Compatible File" and "Include Linked Files") checked and highlighted.

Uses only Pillow (Debian's python3-pil) and the DejaVu fonts. Run from anywhere:
/usr/bin/python3 tools/make_illustrator_options.py [output]
"""

import os
import sys

from PIL import Image, ImageDraw, ImageFont

W, H = 760, 520
BG = (38, 38, 38)
PANEL = (50, 50, 50)
BORDER = (80, 80, 80)
TEXT = (220, 220, 220)
DIM = (150, 150, 150)
ORANGE = (255, 140, 0)
ACCENT = (0, 163, 255)
FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def checkbox(d, x, y, checked, highlight):
    colour = ORANGE if highlight else DIM
    d.rectangle([x, y, x + 22, y + 22], outline=colour, width=2, fill=(30, 30, 30))
    if checked:
        d.line([(x + 5, y + 11), (x + 10, y + 17), (x + 18, y + 5)], fill=colour, width=3)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources",
        "illustrator_export_options.png")
    img = Image.new("RGB", (W, H), BG)
    d = ImageDraw.Draw(img)
    title = font("DejaVuSans-Bold.ttf", 24)
    head = font("DejaVuSans-Bold.ttf", 19)
    body = font("DejaVuSans.ttf", 18)

    d.rectangle([0, 0, W - 1, 52], fill=PANEL)
    d.text((24, 13), "Save Options", font=title, fill=TEXT)
    d.rectangle([0, 0, W - 1, H - 1], outline=BORDER, width=2)

    d.text((32, 76), "Version:", font=body, fill=DIM)
    d.rectangle([140, 70, 470, 104], outline=BORDER, width=2, fill=(30, 30, 30))
    d.text((152, 76), "Current version", font=body, fill=TEXT)

    d.text((32, 130), "Fonts", font=head, fill=TEXT)
    d.text((64, 166), "Subset fonts when percent of characters used is less than: 100%",
           font=body, fill=DIM)

    d.text((32, 214), "Options", font=head, fill=TEXT)
    rows = [
        ("Create PDF Compatible File", True, True),
        ("Include Linked Files", True, True),
        ("Embed ICC Profiles", False, False),
        ("Use Compression", True, False),
        ("Save each artboard to a separate file", False, False),
    ]
    y = 252
    for label, checked, highlight in rows:
        if highlight:
            d.rounded_rectangle([52, y - 8, 560, y + 32], radius=6, outline=ORANGE, width=2,
                                fill=(70, 48, 20))
        checkbox(d, 64, y, checked, highlight)
        d.text((100, y), label, font=body, fill=ORANGE if highlight else TEXT)
        y += 48

    d.rounded_rectangle([W - 250, H - 62, W - 140, H - 22], radius=6, fill=ACCENT)
    d.text((W - 220, H - 53), "OK", font=head, fill=(255, 255, 255))
    d.rounded_rectangle([W - 128, H - 62, W - 20, H - 22], radius=6, outline=BORDER, width=2)
    d.text((W - 112, H - 53), "Cancel", font=body, fill=TEXT)

    img.save(out, optimize=True)


if __name__ == "__main__":
    main()
