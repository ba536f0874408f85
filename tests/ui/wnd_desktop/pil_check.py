#!/usr/bin/python3
"""Checks of the desktop's screenshots, read with python3-pil.

  shot FILE   prints the format, width, height, the mean brightness (0-255) of the top 48 rows and the
              mean brightness of the rest of the picture
"""
import sys

from PIL import Image, ImageStat


def shot(path):
    im = Image.open(path)
    im.load()
    grey = im.convert("L")
    w, h = grey.size
    top = ImageStat.Stat(grey.crop((0, 0, w, 48))).mean[0]
    rest = ImageStat.Stat(grey.crop((0, 48, w, h))).mean[0]
    print(im.format, w, h, int(top), int(rest))


if __name__ == "__main__":
    if sys.argv[1] == "shot":
        shot(sys.argv[2])
    else:
        sys.exit(2)
