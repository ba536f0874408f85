#!/usr/bin/python3
"""Draws the pictures of the help files (a sketch of the front-panel keys and of the status panel) into
each language folder of the help files. Run it after changing the sketches; the pictures are kept in the
resource tree.

  make_help_pictures.py [RESOURCE_DIR]   (default: assets/home/root/resource)
"""
import os
import sys

from PIL import Image, ImageDraw

KEYS = [["Freq", "Span", "Ampt", "BW"], ["Sweep", "Trace", "Marker", "Peak"],
        ["Meas", "Setup", "Mode", "TG"], ["Preset", "Save", "Auto", "Power"]]
STATUS = ["Shot", "Files", "System", "Help", "Save", "Messages", "Icons", "Clock", "Full"]


def panel(path):
    im = Image.new("RGB", (360, 240), (32, 36, 40))
    d = ImageDraw.Draw(im)
    for r, row in enumerate(KEYS):
        for c, name in enumerate(row):
            x, y = 12 + c * 86, 12 + r * 56
            d.rectangle((x, y, x + 76, y + 44), outline=(200, 200, 200), fill=(60, 70, 80))
            d.text((x + 8, y + 16), name, fill=(255, 255, 255))
    im.save(path)


def status(path):
    im = Image.new("RGB", (600, 70), (20, 20, 20))
    d = ImageDraw.Draw(im)
    x = 4
    for name in STATUS:
        w = 150 if name == "Messages" else 46 + 4 * len(name)
        d.rectangle((x, 6, x + w, 62), outline=(180, 180, 180))
        d.text((x + 6, 28), name, fill=(255, 255, 255))
        x += w + 6
    im.save(path)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "assets/home/root/resource"
    for lang in ("file_en", "file_ch", "file_ger"):
        folder = os.path.join(root, "xmlfile", lang)
        os.makedirs(folder, exist_ok=True)
        panel(os.path.join(folder, "help_keys.png"))
        status(os.path.join(folder, "help_status.png"))


if __name__ == "__main__":
    main()
