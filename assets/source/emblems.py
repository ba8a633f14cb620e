"""The thirteen class emblems: bold symbols on a transparent 100 x 100 field, lit from above with the
theme's teal, amber and bone colours and outlined in the card ink so that each one still reads at
28 pixels inside a 40-pixel class badge."""

import math

from common import INK, fmt, svg_document

DEFS = """
<linearGradient id="steel" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#F4F0E8"/><stop offset="1" stop-color="#8FCFC4"/>
</linearGradient>
<linearGradient id="gold" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#F3D296"/><stop offset="1" stop-color="#B87E36"/>
</linearGradient>
<linearGradient id="teal" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#B5F0E6"/><stop offset="1" stop-color="#3F8F86"/>
</linearGradient>
<linearGradient id="ember" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#FFE0A0"/><stop offset="0.45" stop-color="#F0A05A"/><stop offset="1" stop-color="#C8503F"/>
</linearGradient>
<linearGradient id="leaf" x1="0" y1="0" x2="1" y2="1">
  <stop offset="0" stop-color="#C9F2B5"/><stop offset="1" stop-color="#4E9E63"/>
</linearGradient>
<linearGradient id="violet" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#D9C6FF"/><stop offset="1" stop-color="#7656B8"/>
</linearGradient>
<linearGradient id="wood" x1="0" y1="0" x2="1" y2="0">
  <stop offset="0" stop-color="#C08A52"/><stop offset="1" stop-color="#7A4F2A"/>
</linearGradient>
"""

def stroke(width=3):
    return f'stroke="{INK}" stroke-width="{width}" stroke-linejoin="round" stroke-linecap="round"'


S = stroke()


def gear(cx, cy, teeth, r_out, r_in, hole):
    pts = []
    step = 2 * math.pi / teeth
    for i in range(teeth):
        a = i * step - math.pi / 2
        for da, r in ((-0.30, r_in), (-0.18, r_out), (0.18, r_out), (0.30, r_in)):
            pts.append((cx + r * math.cos(a + da * step * 1.6), cy + r * math.sin(a + da * step * 1.6)))
    d = "M " + " L ".join(f"{fmt(x)} {fmt(y)}" for x, y in pts) + " Z"
    # The hole is a second sub-path drawn the other way round, so that it stays open.
    d += f" M {fmt(cx + hole)} {fmt(cy)} A {hole} {hole} 0 1 0 {fmt(cx - hole)} {fmt(cy)}"
    d += f" A {hole} {hole} 0 1 0 {fmt(cx + hole)} {fmt(cy)} Z"
    return d


def star(cx, cy, r_out, r_in, points=5, rot=-90):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / points)
        pts.append(f"{fmt(cx + r * math.cos(a))},{fmt(cy + r * math.sin(a))}")
    return " ".join(pts)


def artificer():
    return f"""
<path d="{gear(50, 50, 9, 38, 30, 12)}" fill="url(#steel)" fill-rule="evenodd" {S}/>
<circle cx="50" cy="50" r="20" fill="none" stroke="#3F8F86" stroke-width="3"/>
<g transform="rotate(-45 50 50)">
  <rect x="44" y="30" width="12" height="62" rx="6" fill="url(#gold)" {S}/>
  <circle cx="50" cy="22" r="15" fill="url(#gold)" {S}/>
  <path d="M 44 4 L 44 20 Q 50 25 56 20 L 56 4 Z" fill="{INK}"/>
  <circle cx="50" cy="84" r="3" fill="{INK}"/>
</g>
<circle cx="50" cy="50" r="4" fill="{INK}"/>
"""


def barbarian():
    blade_r = "M 54 20 C 74 12 88 20 92 34 C 94 46 90 56 86 62 C 78 52 66 48 54 50 Z"
    blade_l = "M 46 20 C 26 12 12 20 8 34 C 6 46 10 56 14 62 C 22 52 34 48 46 50 Z"
    return f"""
<rect x="44" y="10" width="12" height="84" rx="5" fill="url(#wood)" {S}/>
<path d="{blade_r}" fill="url(#steel)" {S}/>
<path d="{blade_l}" fill="url(#steel)" {S}/>
<path d="M 86 58 C 78 50 66 46 56 48" fill="none" stroke="#5BA89D" stroke-width="2.5"/>
<path d="M 14 58 C 22 50 34 46 44 48" fill="none" stroke="#5BA89D" stroke-width="2.5"/>
<rect x="42" y="20" width="16" height="32" rx="3" fill="url(#gold)" {S}/>
<rect x="43" y="74" width="14" height="6" rx="2" fill="#D7A35D" {S}/>
<circle cx="50" cy="10" r="5" fill="url(#gold)" {S}/>
"""


def bard():
    frame = ("M 30 82 C 18 70 14 52 20 36 C 24 24 16 16 10 14 C 20 8 34 14 34 30 C 34 44 38 52 50 54 "
             "C 62 52 66 44 66 30 C 66 14 80 8 90 14 C 84 16 76 24 80 36 C 86 52 82 70 70 82 Z")
    return f"""
<path d="{frame}" fill="url(#gold)" {S}/>
<path d="M 36 82 C 30 74 28 66 30 58 C 36 62 44 64 50 64 C 56 64 64 62 70 58 C 72 66 70 74 64 82 Z" fill="#0F1D22"/>
<rect x="20" y="24" width="60" height="8" rx="3" fill="url(#steel)" {S}/>
<g stroke="#F4F0E8" stroke-width="2">
  <line x1="38" y1="32" x2="40" y2="86"/><line x1="46" y1="32" x2="47" y2="86"/>
  <line x1="54" y1="32" x2="53" y2="86"/><line x1="62" y1="32" x2="60" y2="86"/>
</g>
<rect x="28" y="82" width="44" height="10" rx="4" fill="url(#gold)" {S}/>
"""


def cleric():
    rays = []
    for i in range(12):
        a = math.radians(i * 30)
        w = math.radians(9)
        r0, r1 = 28, 46 if i % 2 == 0 else 40
        p = [(50 + r0 * math.cos(a - w), 50 + r0 * math.sin(a - w)), (50 + r1 * math.cos(a), 50 + r1 * math.sin(a)),
             (50 + r0 * math.cos(a + w), 50 + r0 * math.sin(a + w))]
        rays.append(" ".join(f"{fmt(x)},{fmt(y)}" for x, y in p))
    ray_svg = "".join(f'<polygon points="{r}" fill="url(#gold)" {S}/>' for r in rays)
    return f"""
{ray_svg}
<circle cx="50" cy="50" r="28" fill="url(#gold)" {S}/>
<circle cx="50" cy="50" r="21" fill="#12262B" stroke="#F3D296" stroke-width="2"/>
<path d="M 45 32 L 55 32 L 55 44 L 66 44 L 66 54 L 55 54 L 55 70 L 45 70 L 45 54 L 34 54 L 34 44 L 45 44 Z"
      fill="url(#steel)" {stroke(2)}/>
"""


def druid():
    leaf = "M 50 92 C 50 80 50 74 52 66 C 22 62 14 36 30 12 C 58 16 78 40 62 66 C 58 72 54 80 52 92 Z"
    return f"""
<path d="M 78 8 A 22 22 0 1 0 92 44 A 17 17 0 1 1 78 8 Z" fill="url(#steel)" {S}/>
<path d="{leaf}" fill="url(#leaf)" {S}/>
<path d="M 52 66 C 46 50 40 34 32 16" fill="none" stroke="#2F6B45" stroke-width="3" stroke-linecap="round"/>
<g fill="none" stroke="#2F6B45" stroke-width="2.4" stroke-linecap="round">
  <path d="M 46 50 C 38 48 30 42 26 36"/><path d="M 41 38 C 34 34 30 30 28 24"/>
  <path d="M 49 56 C 56 50 62 44 64 36"/><path d="M 44 44 C 50 38 54 32 56 26"/>
</g>
"""


def sword(rot):
    return f"""
<g transform="rotate({rot} 50 50)">
  <path d="M 45 66 L 45 18 L 50 6 L 55 18 L 55 66 Z" fill="url(#steel)" {S}/>
  <line x1="50" y1="16" x2="50" y2="62" stroke="#5BA89D" stroke-width="2"/>
  <rect x="34" y="64" width="32" height="7" rx="3" fill="url(#gold)" {S}/>
  <rect x="46" y="71" width="8" height="16" rx="2" fill="url(#wood)" {S}/>
  <circle cx="50" cy="91" r="5" fill="url(#gold)" {S}/>
</g>"""


def fighter():
    return f"""
{sword(-40)}
{sword(40)}
<circle cx="50" cy="56" r="17" fill="url(#teal)" {S}/>
<circle cx="50" cy="56" r="9" fill="url(#gold)" {stroke(2)}/>
"""


def monk():
    petal = "M 50 82 C 40 70 40 54 50 42 C 60 54 60 70 50 82 Z"
    side = "M 50 82 C 36 78 26 66 26 54 C 40 56 48 66 50 82 Z"
    return f"""
<path d="M 62 10 A 40 40 0 1 0 88 36" fill="none" stroke="{INK}" stroke-width="15" stroke-linecap="round"/>
<path d="M 62 10 A 40 40 0 1 0 88 36" fill="none" stroke="url(#teal)" stroke-width="9" stroke-linecap="round"/>
<circle cx="80" cy="20" r="5" fill="url(#teal)" {S}/>
<path d="{side}" fill="url(#gold)" {S}/>
<path d="{side}" transform="translate(100 0) scale(-1 1)" fill="url(#gold)" {S}/>
<path d="{petal}" fill="url(#steel)" {S}/>
<circle cx="50" cy="30" r="6" fill="url(#ember)" {stroke(2)}/>
"""


def paladin():
    shield = "M 50 92 C 30 82 18 66 18 44 L 18 24 C 30 22 42 18 50 12 C 58 18 70 22 82 24 L 82 44 C 82 66 70 82 50 92 Z"
    return f"""
<path d="{shield}" fill="url(#steel)" {S}/>
<path d="M 50 84 C 34 76 25 62 25 44 L 25 29 C 35 27 44 24 50 19 C 56 24 65 27 75 29 L 75 44 C 75 62 66 76 50 84 Z"
      fill="#1B3A40"/>
<path d="M 45 26 L 55 26 L 55 40 L 68 40 L 68 50 L 55 50 L 55 76 L 45 76 L 45 50 L 32 50 L 32 40 L 45 40 Z"
      fill="url(#gold)" {stroke(2)}/>
<polygon points="{star(50, 45, 5, 2.2, 4, 0)}" fill="#FFF6E0"/>
"""


def ranger():
    bow = "M 30 8 C 62 24 62 76 30 92 L 26 86 C 52 72 52 28 26 14 Z"
    return f"""
<path d="{bow}" fill="url(#wood)" {S}/>
<line x1="28" y1="11" x2="28" y2="89" stroke="#F4F0E8" stroke-width="2"/>
<g transform="rotate(-12 50 50)">
  <line x1="12" y1="50" x2="80" y2="50" stroke="{INK}" stroke-width="7" stroke-linecap="round"/>
  <line x1="12" y1="50" x2="80" y2="50" stroke="url(#gold)" stroke-width="3.5" stroke-linecap="round"/>
  <path d="M 76 40 L 96 50 L 76 60 L 80 50 Z" fill="url(#steel)" {S}/>
  <path d="M 10 50 L 4 42 L 20 42 L 26 50 L 20 58 L 4 58 Z" fill="url(#teal)" {stroke(2.4)}/>
</g>
"""


def rogue():
    mask = ("M 8 40 C 20 30 38 30 50 38 C 62 30 80 30 92 40 C 90 52 80 58 68 56 C 60 55 56 50 50 48 "
            "C 44 50 40 55 32 56 C 20 58 10 52 8 40 Z")
    return f"""
<g transform="rotate(25 50 50)">
  <path d="M 44 8 L 50 2 L 56 8 L 56 62 L 44 62 Z" fill="url(#steel)" {S}/>
  <line x1="50" y1="8" x2="50" y2="58" stroke="#5BA89D" stroke-width="2"/>
  <rect x="32" y="60" width="36" height="7" rx="3" fill="url(#gold)" {S}/>
  <rect x="45" y="67" width="10" height="18" rx="2" fill="url(#wood)" {S}/>
  <circle cx="50" cy="90" r="5" fill="url(#gold)" {S}/>
</g>
<path d="{mask}" fill="#C8503F" {S}/>
<path d="M 8 40 C 20 30 38 30 50 38 C 62 30 80 30 92 40" fill="none" stroke="#F0A05A" stroke-width="2"/>
<ellipse cx="31" cy="45" rx="8" ry="5" fill="{INK}"/>
<ellipse cx="69" cy="45" rx="8" ry="5" fill="{INK}"/>
"""


def sorcerer():
    outer = ("M 50 94 C 28 94 16 78 18 60 C 20 46 30 38 30 24 C 40 30 42 40 42 46 C 46 34 50 20 46 6 "
             "C 62 14 72 30 70 44 C 74 40 76 34 76 28 C 86 40 86 54 82 66 C 78 82 68 94 50 94 Z")
    inner = "M 50 88 C 38 88 32 78 34 68 C 36 60 42 56 42 48 C 50 54 52 60 52 66 C 56 60 60 56 60 50 C 68 60 68 74 62 82 C 58 86 54 88 50 88 Z"
    return f"""
<path d="{outer}" fill="url(#ember)" {S}/>
<path d="{inner}" fill="#FFF1C8"/>
<path d="M 44 80 C 40 72 46 66 52 70 C 56 74 52 80 48 78" fill="none" stroke="#C8503F" stroke-width="2.6" stroke-linecap="round"/>
"""


def warlock():
    horns = "M 10 16 C 14 40 28 48 40 50 L 60 50 C 72 48 86 40 90 16 C 80 30 70 34 60 34 L 40 34 C 30 34 20 30 10 16 Z"
    eye = "M 10 62 C 24 44 76 44 90 62 C 76 80 24 80 10 62 Z"
    return f"""
<path d="{horns}" fill="url(#violet)" {S}/>
<path d="{eye}" fill="#EDE4FF" {S}/>
<circle cx="50" cy="62" r="14" fill="url(#gold)" {stroke(2)}/>
<ellipse cx="50" cy="62" rx="3.5" ry="11" fill="{INK}"/>
<circle cx="45" cy="57" r="2.5" fill="#FFF6E0"/>
<g fill="none" stroke="url(#violet)" stroke-width="3" stroke-linecap="round">
  <path d="M 30 80 C 28 86 24 90 18 92"/><path d="M 50 82 L 50 94"/><path d="M 70 80 C 72 86 76 90 82 92"/>
</g>
"""


def wizard():
    hat = "M 14 78 C 30 70 36 54 42 36 C 46 22 54 10 72 6 C 64 14 62 24 62 36 C 62 52 66 66 86 78 Z"
    return f"""
<path d="{hat}" fill="url(#teal)" {S}/>
<path d="M 8 80 C 28 72 72 72 92 80 C 80 90 20 90 8 80 Z" fill="url(#steel)" {S}/>
<path d="M 24 74 C 40 68 62 68 78 74 L 76 66 C 60 62 40 62 26 66 Z" fill="url(#gold)" {stroke(2)}/>
<polygon points="{star(48, 46, 9, 4)}" fill="url(#gold)" {stroke(2)}/>
<polygon points="{star(60, 26, 5, 2.2)}" fill="#FFF6E0"/>
<polygon points="{star(34, 60, 4, 1.8)}" fill="#FFF6E0"/>
<circle cx="72" cy="6" r="5" fill="url(#gold)" {stroke(2)}/>
"""


EMBLEMS = {
    "artificer": artificer,
    "barbarian": barbarian,
    "bard": bard,
    "cleric": cleric,
    "druid": druid,
    "fighter": fighter,
    "monk": monk,
    "paladin": paladin,
    "ranger": ranger,
    "rogue": rogue,
    "sorcerer": sorcerer,
    "warlock": warlock,
    "wizard": wizard,
}


def emblem_svg(name):
    return svg_document(100, 100, DEFS, EMBLEMS[name](), f"{name} class emblem")
