#!/usr/bin/python3
"""Checks of pictures the window framework wrote, read with python3-pil.

  bmp FILE               prints the format, width, height and the red, green, blue of the bottom-left pixel
  box FILE X Y RRGGBB    prints "yes" when a frame of that colour starts at (X, Y): the pixel there has the
                         colour and the ones left of it and above it do not; otherwise "no" and the pixels
  shot FILE              prints the format, width, height, the mean brightness (0-255) of the top 48 rows
                         and the mean brightness of the rest of the picture (the desktop's screenshots)
"""
import sys

from PIL import Image, ImageStat


def bmp(path):
    im = Image.open(path)
    r, g, b = im.convert("RGB").getpixel((0, im.size[1] - 1))
    print(im.format, im.size[0], im.size[1], r, g, b)


def box(path, x, y, colour):
    im = Image.open(path).convert("RGB")
    want = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
    at, left, above = im.getpixel((x, y)), im.getpixel((x - 1, y)), im.getpixel((x, y - 1))
    ok = at == want and left != want and above != want
    print("yes" if ok else "no %s %s %s" % (at, left, above))


def shot(path):
    im = Image.open(path)
    im.load()
    grey = im.convert("L")
    w, h = grey.size
    top = ImageStat.Stat(grey.crop((0, 0, w, 48))).mean[0]
    rest = ImageStat.Stat(grey.crop((0, 48, w, h))).mean[0]
    print(im.format, w, h, int(top), int(rest))


if __name__ == "__main__":
    if sys.argv[1] == "bmp":
        bmp(sys.argv[2])
    elif sys.argv[1] == "box":
        box(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    elif sys.argv[1] == "shot":
        shot(sys.argv[2])
    else:
        sys.exit(2)
