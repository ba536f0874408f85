#!/usr/bin/python3
"""Decodes the encoders' files with PIL (an independent decoder) and compares them with the pictures they
were made from. The files come from the ImgFiles.WritesFilesForThePilCheck test, which writes them to
img_pil/ in its working directory (tests/method of the build folder). Run with the system Python
(python3-pil): /usr/bin/python3 test_img_pil.py [folder]. Exit status 0 when every file matches."""
import sys

from PIL import Image

W, H, H16 = 64, 48, 30


def source_rgba(folder):
    raw = open(f"{folder}/source_64x48.bgra", "rb").read()
    return [(raw[i + 2], raw[i + 1], raw[i], raw[i + 3]) for i in range(0, len(raw), 4)]


def source_565(folder):
    raw = open(f"{folder}/source_64x30.rgb565", "rb").read()
    out = []
    for i in range(0, len(raw), 2):
        v = raw[i] | (raw[i + 1] << 8)
        out.append(((v >> 11) << 3 & 0xFF, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3))
    return out


def pixels(path, mode):
    img = Image.open(path)
    img.load()
    return img.size, list(img.convert(mode).getdata())


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "img_pil"
    src = source_rgba(folder)
    failures = []

    size, px = pixels(f"{folder}/enc.bmp", "RGB")
    if size != (W, H) or px != [p[:3] for p in src]:
        failures.append("enc.bmp")

    size, px = pixels(f"{folder}/enc.png", "RGBA")
    if size != (W, H) or px != src:
        failures.append("enc.png")

    size, px = pixels(f"{folder}/enc16.png", "RGB")
    if size != (W, H16) or px != source_565(folder):
        failures.append("enc16.png")

    size, px = pixels(f"{folder}/enc.jpg", "RGB")
    worst = max(abs(a - b) for p, q in zip(px, src) for a, b in zip(p, q[:3])) if size == (W, H) else 999
    if worst > 24:
        failures.append(f"enc.jpg (largest difference {worst})")

    for f in failures:
        print(f"PIL disagrees: {f}")
    print("PIL check:", "FAILED" if failures else "all four files match")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
