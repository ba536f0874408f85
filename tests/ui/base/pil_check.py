#!/usr/bin/python3
"""Checks of pictures the window framework wrote, read with python3-pil.

  bmp FILE               prints the format, width, height and the red, green, blue of the bottom-left pixel
  box FILE X Y RRGGBB    prints "yes" when a frame of that colour starts at (X, Y): the pixel there has the
                         colour and the ones left of it and above it do not; otherwise "no" and the pixels
"""
import sys

from PIL import Image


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


if __name__ == "__main__":
    if sys.argv[1] == "bmp":
        bmp(sys.argv[2])
    elif sys.argv[1] == "box":
        box(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    else:
        sys.exit(2)
