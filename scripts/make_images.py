#!/usr/bin/python3
"""Draws the program's icons and logo into assets/home/root/resource/images, and the built-in mouse
cursor into resource/icon_mouse_cursor.cpp.

Run with Debian's interpreter after changing a picture (python3-pil, fonts-font-awesome,
fonts-dejavu-core); the outputs are committed. Icons are FontAwesome 4.7 glyphs on a transparent
background.
"""
import os

from PIL import Image, ImageDraw, ImageFont

SOURCE_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
HERE = os.path.join(SOURCE_ROOT, "assets", "home", "root", "resource", "images")
FA = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

GREY = (0xCC, 0xCC, 0xCC, 255)
GREEN = (0x4C, 0xAF, 0x50, 255)
AMBER = (0xFF, 0xC1, 0x07, 255)
RED = (0xF4, 0x43, 0x36, 255)
LOGO_RED = (0xC8, 0x10, 0x2E, 255)
WHITE = (255, 255, 255, 255)

# name: (size, FontAwesome code point, colour)
ICONS = {
    "png_multi_48x48.png": (48, 0xF009, GREY),               # th-large
    "png_camera_48x48.png": (48, 0xF030, GREY),              # camera
    "png_folder_48x48.png": (48, 0xF07B, GREY),              # folder
    "png_system_48x48.png": (48, 0xF013, GREY),              # cog
    "png_question_48x48.png": (48, 0xF059, GREY),            # question-circle
    "png_save_48x48.png": (48, 0xF0C7, GREY),                # floppy-o
    "png_fullscreen_48x48.png": (48, 0xF065, GREY),          # expand
    "png_fullscreen_exit_48x48.png": (48, 0xF066, GREY),     # compress
    "png_network_16x16.png": (16, 0xF0E8, GREY),             # sitemap
    "png_usbdisk_16x16.png": (16, 0xF287, GREY),             # usb
    "png_mouse_16x16.png": (16, 0xF245, GREY),               # mouse-pointer
    "png_touchlock_16x16.png": (16, 0xF023, GREY),           # lock
    "png_repeat_32x32.png": (32, 0xF01E, GREY),              # repeat: continuous sweep
    "png_arrow_32x32.png": (32, 0xF0D7, GREY),               # caret-down: drop-down arrow
    "png_state_inf.png": (48, 0xF058, GREEN),                # check-circle
    "png_state_war.png": (48, 0xF071, AMBER),                # exclamation-triangle
    "png_state_err.png": (48, 0xF057, RED),                  # times-circle
}


def glyph(size, code, colour, scale=0.85):
    """One glyph centred on a transparent square."""
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    font = ImageFont.truetype(FA, int(size * scale))
    d = ImageDraw.Draw(img)
    d.text((size / 2, size / 2), chr(code), font=font, fill=colour, anchor="mm")
    return img


def repeat_once():
    """The single-sweep icon: the repeat arrows with a 1 inside."""
    img = glyph(32, 0xF01E, GREY)
    d = ImageDraw.Draw(img)
    d.text((16, 17), "1", font=ImageFont.truetype(BOLD, 13), fill=GREY, anchor="mm")
    return img


def logo():
    """320 x 56: a red plate with the name in white and a trace; 200 x 35 on the title strip at zoom 160."""
    w, h = 320, 56
    img = Image.new("RGBA", (w, h), LOGO_RED)
    d = ImageDraw.Draw(img)
    d.text((14, h / 2), "ORVEL", font=ImageFont.truetype(BOLD, 40), fill=WHITE, anchor="lm")
    pts = []
    for x in range(190, 306):
        t = (x - 248) / 6.0
        pts.append((x, 42 - int(26 / (1 + t * t))))
    d.line(pts, fill=WHITE, width=3)
    return img


def cursor():
    """A 12 x 19 arrow, white with a black edge; drawn four times larger and reduced for soft edges."""
    k = 4
    arrow = [(0, 0), (0, 16), (4, 12), (7, 18.5), (9.5, 17.5), (6.5, 11.5), (11.5, 11.5)]
    big = Image.new("RGBA", (12 * k, 19 * k), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    pts = [(x * k + k / 2, y * k + k / 2) for x, y in arrow]
    d.polygon(pts, fill=WHITE, outline=(0, 0, 0, 255))
    d.line(pts + [pts[0]], fill=(0, 0, 0, 255), width=k)
    return big.resize((12, 19), Image.LANCZOS)


def cursor_source(img):
    w, h = img.size
    data = []
    for r, g, b, a in img.getdata():
        data += [b, g, r, a]  # the library's byte order
    rows = []
    for i in range(0, len(data), 16):
        rows.append("    " + ", ".join("0x%02x" % v for v in data[i:i + 16]) + ",")
    return "\n".join([
        "// The built-in mouse cursor: a %d x %d arrow with alpha (bytes blue, green, red, alpha)." % (w, h),
        "// Made by scripts/make_images.py; change that script, not this file.",
        '#include "resource/resource.h"',
        "",
        "namespace {",
        "const uint8_t cursor_px[] = {",
        *rows,
        "};",
        "}  // namespace",
        "",
        "extern const lv_img_dsc_t icon_mouse_cursor = {",
        "    {LV_IMG_CF_TRUE_COLOR_ALPHA, 0, 0, %d, %d}, sizeof(cursor_px), cursor_px};" % (w, h),
        "",
    ])


def main():
    for name, (size, code, colour) in ICONS.items():
        glyph(size, code, colour).save(os.path.join(HERE, name))
    repeat_once().save(os.path.join(HERE, "png_repeat1_32x32.png"))
    logo().save(os.path.join(HERE, "png_orvel_logo.png"))
    with open(os.path.join(SOURCE_ROOT, "resource", "icon_mouse_cursor.cpp"), "w") as f:
        f.write(cursor_source(cursor()))


if __name__ == "__main__":
    main()
