"""The eight pictures of the character sheet (rests, combat tiles): bold symbols on a transparent
100 x 100 field, in the same inks and gradients as the class emblems, so that a rest button and a
faint tile picture sit in one family with the class badge of the sheet's header."""

import math

from common import fmt, svg_document
from emblems import DEFS, S, star, stroke

EXTRA_DEFS = """
<linearGradient id="blood" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#F5A3A3"/><stop offset="1" stop-color="#B8404A"/>
</linearGradient>
<linearGradient id="night" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#24414A"/><stop offset="1" stop-color="#0F1D22"/>
</linearGradient>
"""


def half_rest():
    # A short rest: a small campfire on crossed logs, a few sparks rising.
    flame = "M 50 12 C 62 28 72 38 70 54 C 68 66 60 72 50 72 C 40 72 32 66 30 54 C 28 42 40 36 42 24 C 46 32 48 36 50 40 C 52 30 52 22 50 12 Z"
    inner = "M 50 40 C 58 48 62 54 60 62 C 58 68 54 70 50 70 C 46 70 42 68 40 62 C 39 56 44 52 46 46 C 48 50 50 52 50 54 C 52 50 52 46 50 40 Z"
    return f"""
<g transform="rotate(18 50 80)"><rect x="14" y="74" width="72" height="12" rx="6" fill="url(#wood)" {S}/></g>
<g transform="rotate(-18 50 80)"><rect x="14" y="74" width="72" height="12" rx="6" fill="url(#wood)" {S}/></g>
<path d="{flame}" fill="url(#ember)" {S}/>
<path d="{inner}" fill="#FFE0A0"/>
<circle cx="76" cy="20" r="3.5" fill="#F3D296" {stroke(2)}/>
<circle cx="24" cy="28" r="3" fill="#F3D296" {stroke(2)}/>
"""


def full_rest():
    # A long rest: a crescent moon in a night disc with stars.
    return f"""
<circle cx="50" cy="50" r="44" fill="url(#night)" {S}/>
<path d="M 60 16 A 34 34 0 1 0 84 66 A 27 27 0 1 1 60 16 Z" fill="url(#gold)" {S}/>
<polygon points="{star(70, 34, 9, 3.6)}" fill="url(#steel)" {stroke(2)}/>
<polygon points="{star(78, 56, 6, 2.4)}" fill="url(#steel)" {stroke(1.6)}/>
<circle cx="32" cy="24" r="2.5" fill="#F4F0E8"/>
"""


def armor():
    # A kite shield with a central boss and a teal band.
    shield = "M 50 6 C 64 14 76 16 88 16 C 88 52 76 78 50 94 C 24 78 12 52 12 16 C 24 16 36 14 50 6 Z"
    inner = "M 50 16 C 60 22 70 24 79 24 C 78 52 68 72 50 84 C 32 72 22 52 21 24 C 30 24 40 22 50 16 Z"
    return f"""
<path d="{shield}" fill="url(#steel)" {S}/>
<path d="{inner}" fill="url(#teal)" stroke="#0A1418" stroke-width="2"/>
<path d="M 50 16 L 50 84" stroke="#F4F0E8" stroke-width="5"/>
<path d="M 22 40 L 78 40" stroke="#F4F0E8" stroke-width="5"/>
<circle cx="50" cy="40" r="10" fill="url(#gold)" {S}/>
"""


def initiative():
    # A lightning bolt: who acts first.
    bolt = "M 58 4 L 22 54 L 46 54 L 36 96 L 80 40 L 54 40 L 66 4 Z"
    return f"""
<path d="{bolt}" fill="url(#gold)" {S}/>
<path d="M 58 12 L 32 50 L 42 50" fill="none" stroke="#FFF3D0" stroke-width="2.5" stroke-linecap="round"/>
"""


def speed():
    # A winged boot.
    boot = "M 34 10 L 56 10 L 56 58 C 70 60 84 66 88 80 L 88 90 L 22 90 L 22 74 C 28 70 32 64 34 56 Z"
    wing = "M 56 24 C 70 14 84 12 96 14 C 90 20 84 22 78 24 C 86 26 90 28 94 32 C 84 34 74 34 66 34 C 72 38 76 40 80 44 C 70 46 62 44 56 40 Z"
    return f"""
<g fill="none" stroke="#5BA89D" stroke-width="4" stroke-linecap="round">
  <line x1="4" y1="44" x2="18" y2="44"/><line x1="2" y1="58" x2="18" y2="58"/><line x1="6" y1="72" x2="16" y2="72"/>
</g>
<path d="{boot}" fill="url(#wood)" {S}/>
<rect x="22" y="82" width="66" height="8" rx="2" fill="#0F1D22" {stroke(2)}/>
<rect x="32" y="10" width="26" height="8" rx="2" fill="url(#gold)" {S}/>
<path d="{wing}" fill="url(#steel)" {S}/>
"""


def perception():
    # An open eye with a teal iris.
    eye = "M 4 50 C 20 24 36 16 50 16 C 64 16 80 24 96 50 C 80 76 64 84 50 84 C 36 84 20 76 4 50 Z"
    return f"""
<path d="{eye}" fill="url(#steel)" {S}/>
<circle cx="50" cy="50" r="22" fill="url(#teal)" {S}/>
<circle cx="50" cy="50" r="10" fill="#0A1418"/>
<circle cx="43" cy="42" r="5" fill="#F4F0E8"/>
"""


def save_throw():
    # A twenty-sided die seen face on.
    outer = []
    for i in range(6):
        a = math.radians(-90 + i * 60)
        outer.append((50 + 44 * math.cos(a), 50 + 44 * math.sin(a)))
    hexagon = " ".join(f"{fmt(x)},{fmt(y)}" for x, y in outer)
    tri = [(50, 24), (74, 64), (26, 64)]
    triangle = " ".join(f"{fmt(x)},{fmt(y)}" for x, y in tri)
    spokes = "".join(
        f'<line x1="{fmt(tx)}" y1="{fmt(ty)}" x2="{fmt(ox)}" y2="{fmt(oy)}"/>'
        for (tx, ty), (ox, oy) in [(tri[0], outer[0]), (tri[1], outer[2]), (tri[2], outer[4]),
                                   (tri[0], outer[1]), (tri[0], outer[5]), (tri[1], outer[3]),
                                   (tri[2], outer[3]), (tri[1], outer[1]), (tri[2], outer[5])])
    return f"""
<polygon points="{hexagon}" fill="url(#violet)" {S}/>
<g stroke="#0A1418" stroke-width="2" stroke-linecap="round">{spokes}</g>
<polygon points="{triangle}" fill="url(#gold)" {S}/>
<text x="50" y="56" text-anchor="middle" font-family="sans-serif" font-weight="bold" font-size="15"
      fill="#0A1418">20</text>
"""


def health():
    # A heart with a bright cross: hit points and the proficiency that keeps them.
    heart = "M 50 90 C 28 72 6 56 6 34 C 6 18 18 8 31 8 C 40 8 46 13 50 20 C 54 13 60 8 69 8 C 82 8 94 18 94 34 C 94 56 72 72 50 90 Z"
    return f"""
<path d="{heart}" fill="url(#blood)" {S}/>
<path d="M 30 22 C 24 24 20 30 20 36" fill="none" stroke="#FFD6D6" stroke-width="4" stroke-linecap="round"/>
<path d="M 44 30 L 56 30 L 56 42 L 68 42 L 68 54 L 56 54 L 56 66 L 44 66 L 44 54 L 32 54 L 32 42 L 44 42 Z"
      fill="url(#steel)" {stroke(2)}/>
"""


SHEET_PICTURES = {
    "half_rest": half_rest,
    "full_rest": full_rest,
    "armor": armor,
    "initiative": initiative,
    "speed": speed,
    "perception": perception,
    "save_throw": save_throw,
    "health": health,
}


def sheet_picture_svg(name):
    return svg_document(100, 100, DEFS + EXTRA_DEFS, SHEET_PICTURES[name](), f"{name} sheet picture")
