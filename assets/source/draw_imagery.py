#!/usr/bin/env python3
"""Writes the class emblems, race portraits and character sheet pictures as SVG files under assets/icons and lists them in
assets/imagery.qrc. The pictures are drawn here, in code, for this program; run this script again
after changing a drawing and commit what it writes."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from emblems import EMBLEMS, emblem_svg  # noqa: E402
from portraits import PORTRAITS, portrait_svg  # noqa: E402
from sheet_pictures import SHEET_PICTURES, sheet_picture_svg  # noqa: E402

ASSETS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write(relative, text):
    path = os.path.join(ASSETS, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    return relative


def main():
    files = [write(f"icons/classes/{name}.svg", emblem_svg(name)) for name in EMBLEMS]
    files += [write(f"icons/races/{name}.svg", portrait_svg(name)) for name in PORTRAITS]
    files += [write(f"icons/{name}.svg", sheet_picture_svg(name)) for name in SHEET_PICTURES]
    entries = "\n".join(f"        <file>{f}</file>" for f in files)
    write("imagery.qrc", f"""<!-- Class emblems, race portraits and sheet pictures: our own vector drawings, written by
     source/draw_imagery.py. The program names them as "icons/classes/<class>.png",
     "icons/races/<race>_<n>.png" and "icons/<picture>.png"; the imagery loader maps those names
     onto these files. -->
<RCC>
    <qresource prefix="/imagery">
{entries}
    </qresource>
</RCC>
""")
    print(f"{len(files)} pictures written")


if __name__ == "__main__":
    main()
