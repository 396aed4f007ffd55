#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Makes samples/sample-product/files/sample.ttf: "Sample Sans", a real TrueType font of our own
# with a few plain glyphs (a box for .notdef, a bar for every capital letter), small enough to
# ship with the sample product and loadable by AddFontResourceA on Windows and on Wine.
# Needs python3-fonttools; run it only to make the font again:  /usr/bin/python3 samples/fonts/make_sample_font.py
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "sample-product", "files", "sample.ttf")
    letters = [chr(c) for c in range(ord("A"), ord("Z") + 1)]
    names = [".notdef", "space"] + letters
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    cmap = {0x20: "space"}
    cmap.update({ord(c): c for c in letters})
    fb.setupCharacterMap(cmap)
    glyphs = {".notdef": box(50, 0, 450, 700), "space": TTGlyphPen(None).glyph()}
    glyphs.update({c: box(100, 0, 500, 700) for c in letters})
    fb.setupGlyf(glyphs)
    metrics = {n: (600, 50 if n == ".notdef" else 100) for n in names}
    metrics["space"] = (600, 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Sample Sans", "styleName": "Regular",
                       "uniqueFontIdentifier": "Tidalix:Sample Sans", "fullName": "Sample Sans",
                       "psName": "SampleSans-Regular", "version": "Version 1.0"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(out)


if __name__ == "__main__":
    main()
