"""The 24 race portraits: stylised busts on a 300 x 400 field (the avatar frame's 3:4), two per race.

Every portrait is built from the same layers, back to front: a glowing backdrop in the portrait's own
hue, hair or feathers that fall behind the head, the shoulders in a cloak with a clasp, the neck, the
head of the race, its face, then hair, horns or tufts in front. Light comes from the upper left; the
outline ink and stroke widths are the same everywhere, so the set reads as one family."""

from common import INK, linear, radial, svg_document

SW = 'stroke="{}" stroke-width="4" stroke-linejoin="round" stroke-linecap="round"'.format(INK)
THIN = 'stroke="{}" stroke-width="3" stroke-linejoin="round" stroke-linecap="round"'.format(INK)

HEAD = "M 92 172 C 92 122 118 102 150 102 C 182 102 208 122 208 172 C 208 216 186 250 150 254 C 114 250 92 216 92 172 Z"
HEAD_SHADE = "M 150 254 C 186 250 208 216 208 172 C 208 140 198 118 182 108 C 194 140 196 196 150 254 Z"
BODY = "M 22 400 C 26 340 70 306 150 302 C 230 306 274 340 278 400 Z"
NECK = "M 126 232 L 124 310 L 176 310 L 174 232 Z"


def mirror(path_svg):
    return f'<g transform="translate(300 0) scale(-1 1)">{path_svg}</g>'


def backdrop(p):
    return f"""
<rect width="300" height="400" fill="url(#bg)"/>
<circle cx="150" cy="170" r="118" fill="none" stroke="{p['accent']}" stroke-opacity="0.22" stroke-width="3"/>
<circle cx="150" cy="170" r="132" fill="none" stroke="{p['accent']}" stroke-opacity="0.10" stroke-width="2"/>
"""


def body(p):
    trim = p["accent"]
    return f"""
<path d="{NECK}" fill="{p['skin_shade']}" {SW}/>
<path d="M 124 286 C 136 300 164 300 176 286 L 176 310 L 124 310 Z" fill="{INK}" opacity="0.25"/>
<path d="{BODY}" fill="url(#cloth)" {SW}/>
<path d="M 118 304 L 150 360 L 182 304 C 170 310 130 310 118 304 Z" fill="{p['inner']}" {THIN}/>
<path d="M 40 400 C 48 352 84 326 118 314 L 150 372 L 182 314 C 216 326 252 352 260 400" fill="none"
      stroke="{trim}" stroke-width="4" stroke-opacity="0.85"/>
<circle cx="150" cy="372" r="11" fill="{trim}" {THIN}/>
<circle cx="147" cy="369" r="3.5" fill="#FFF6E0" opacity="0.8"/>
"""


def human_ears(p, kind):
    if kind == "round":
        ear = f'<path d="M 96 168 C 80 160 76 196 98 206 Z" fill="{p["skin"]}" {SW}/>'
    elif kind == "long":
        ear = f'<path d="M 98 164 C 76 150 56 118 40 92 C 50 130 66 188 100 206 Z" fill="{p["skin"]}" {SW}/>' \
              f'<path d="M 92 170 C 76 156 62 134 54 116 C 62 146 74 176 94 192" fill="none" stroke="{p["skin_shade"]}" stroke-width="3"/>'
    elif kind == "half":
        ear = f'<path d="M 97 166 C 80 158 66 140 60 126 C 62 156 74 194 99 206 Z" fill="{p["skin"]}" {SW}/>'
    elif kind == "gnome":
        ear = f'<path d="M 98 170 C 70 160 50 140 34 128 C 46 166 66 202 100 210 Z" fill="{p["skin"]}" {SW}/>'
    elif kind == "orc":
        ear = f'<path d="M 96 168 C 78 160 64 146 56 138 C 62 168 74 196 98 206 Z" fill="{p["skin"]}" {SW}/>'
    else:
        return ""
    return ear + mirror(ear)


def face_shape(p, head=HEAD):
    return f"""
<path d="{head}" fill="url(#skin)" {SW}/>
<path d="{HEAD_SHADE}" fill="{INK}" opacity="0.16"/>
<ellipse cx="120" cy="214" rx="13" ry="7" fill="#E37D74" opacity="{p.get('blush', 0.14)}"/>
<ellipse cx="180" cy="214" rx="13" ry="7" fill="#E37D74" opacity="{p.get('blush', 0.14)}"/>
"""


def eyes(p, y=184, spread=25, kind="round"):
    iris = p["eyes"]
    out = []
    for cx in (150 - spread, 150 + spread):
        if kind == "glow":
            out.append(f'<path d="M {cx - 15} {y} C {cx - 8} {y - 10} {cx + 8} {y - 10} {cx + 15} {y} '
                       f'C {cx + 8} {y + 7} {cx - 8} {y + 7} {cx - 15} {y} Z" fill="{iris}" {THIN}/>'
                       f'<ellipse cx="{cx - 4}" cy="{y - 2}" rx="4" ry="2" fill="#FFF6E0" opacity="0.9"/>')
            continue
        pupil = (f'<ellipse cx="{cx}" cy="{y}" rx="2.2" ry="6.5" fill="{INK}"/>' if kind == "slit"
                 else f'<circle cx="{cx}" cy="{y}" r="3.6" fill="{INK}"/>')
        out.append(f'<path d="M {cx - 15} {y} C {cx - 8} {y - 11} {cx + 8} {y - 11} {cx + 15} {y} '
                   f'C {cx + 8} {y + 8} {cx - 8} {y + 8} {cx - 15} {y} Z" fill="#F4F0E8" {THIN}/>'
                   f'<circle cx="{cx}" cy="{y}" r="7" fill="{iris}"/>{pupil}'
                   f'<circle cx="{cx - 3}" cy="{y - 3}" r="2" fill="#FFFFFF"/>'
                   f'<path d="M {cx - 16} {y - 1} C {cx - 8} {y - 12} {cx + 8} {y - 12} {cx + 16} {y - 1}" '
                   f'fill="none" stroke="{INK}" stroke-width="4" stroke-linecap="round"/>')
    return "".join(out)


def brows(p, y=162, spread=25, tilt=0, weight=6):
    c = p.get("brow", p.get("hair", INK))
    return (f'<path d="M {150 - spread - 16} {y + 2 + tilt} Q {150 - spread} {y - 6} {150 - spread + 14} {y - tilt}" '
            f'fill="none" stroke="{c}" stroke-width="{weight}" stroke-linecap="round"/>'
            f'<path d="M {150 + spread + 16} {y + 2 + tilt} Q {150 + spread} {y - 6} {150 + spread - 14} {y - tilt}" '
            f'fill="none" stroke="{c}" stroke-width="{weight}" stroke-linecap="round"/>')


def nose_mouth(p, nose="plain", mouth_y=230):
    shade = p["skin_shade"]
    if nose == "big":
        n = (f'<path d="M 146 186 C 140 206 126 212 132 222 C 138 230 162 230 168 222 C 174 212 160 206 154 186" '
             f'fill="{p["skin"]}" {THIN}/>')
    else:
        n = f'<path d="M 151 188 C 148 200 144 208 143 214 C 148 218 154 218 158 215" fill="none" stroke="{shade}" stroke-width="4" stroke-linecap="round"/>'
    m = (f'<path d="M 134 {mouth_y} Q 150 {mouth_y + 9} 166 {mouth_y}" fill="none" stroke="{p.get("lip", "#8A3F3A")}" '
         f'stroke-width="4.5" stroke-linecap="round"/>')
    return n + m


def hair_back(p, style):
    c = "url(#hair)"
    if style in ("long", "braids"):
        return f'<path d="M 82 168 C 74 108 108 84 150 84 C 192 84 226 108 218 168 L 232 312 C 200 324 100 324 68 312 Z" fill="{c}" {SW}/>'
    if style == "tail":
        return f'<path d="M 196 120 C 236 136 244 210 226 292 C 216 250 204 200 190 150 Z" fill="{c}" {SW}/>'
    return ""


def hair_front(p, style):
    c = "url(#hair)"
    if style == "bald":
        return f'<path d="M 110 118 C 126 106 146 104 160 106" fill="none" stroke="#FFFFFF" stroke-opacity="0.25" stroke-width="6" stroke-linecap="round"/>'
    if style == "mohawk":
        return f'<path d="M 134 112 C 132 84 140 64 150 52 C 160 64 168 84 166 112 C 156 108 144 108 134 112 Z" fill="{c}" {SW}/>'
    cap = (f'<path d="M 88 178 C 80 118 110 90 150 90 C 190 90 220 118 212 178 C 206 150 198 134 190 126 '
           f'C 170 140 126 140 104 122 C 96 138 92 156 88 178 Z" fill="{c}" {SW}/>')
    if style == "side":
        cap = (f'<path d="M 88 180 C 80 118 110 90 152 90 C 192 90 222 120 212 176 C 204 148 192 130 176 122 '
               f'C 150 136 120 150 100 150 C 94 160 90 170 88 180 Z" fill="{c}" {SW}/>')
    if style == "bun":
        cap = f'<circle cx="150" cy="84" r="24" fill="{c}" {SW}/>' + cap
    if style == "braids":
        braid = "".join(f'<ellipse cx="{x}" cy="{y}" rx="11" ry="14" fill="{c}" {THIN}/>' for x, y in
                        ((92, 236), (90, 262), (90, 288), (92, 314)))
        cap = cap + braid + mirror(braid)
    shine = '<path d="M 112 110 C 126 100 142 97 156 98" fill="none" stroke="#FFFFFF" stroke-opacity="0.28" stroke-width="5" stroke-linecap="round"/>'
    return cap + shine


def beard(p, style):
    c = "url(#hair)"
    if style == "full":
        return (f'<path d="M 94 196 C 96 256 118 306 150 330 C 182 306 204 256 206 196 C 192 226 172 240 150 240 '
                f'C 128 240 108 226 94 196 Z" fill="{c}" {SW}/>'
                f'<path d="M 150 250 L 150 318 M 130 246 C 132 276 138 296 144 310 M 170 246 C 168 276 162 296 156 310" '
                f'fill="none" stroke="{INK}" stroke-opacity="0.35" stroke-width="3"/>'
                f'<path d="M 122 222 C 134 212 146 214 150 220 C 154 214 166 212 178 222 C 168 230 156 228 150 224 '
                f'C 144 228 132 230 122 222 Z" fill="{c}" {THIN}/>')
    if style == "forked":
        return (f'<path d="M 96 198 C 98 240 112 270 126 300 L 146 270 L 150 290 L 154 270 L 174 300 C 188 270 202 240 '
                f'204 198 C 190 226 172 238 150 238 C 128 238 110 226 96 198 Z" fill="{c}" {SW}/>'
                f'<rect x="116" y="286" width="20" height="10" rx="3" fill="{p["accent"]}" {THIN}/>'
                f'<rect x="164" y="286" width="20" height="10" rx="3" fill="{p["accent"]}" {THIN}/>'
                f'<path d="M 120 222 C 134 210 146 214 150 220 C 154 214 166 210 180 222 C 168 232 156 228 150 224 '
                f'C 144 228 132 232 120 222 Z" fill="{c}" {THIN}/>')
    return ""


def horns(p, style):
    c = "url(#horn)"
    if style == "ram":
        one = (f'<path d="M 118 114 C 104 74 50 70 40 110 C 32 146 68 168 88 150 C 96 142 94 128 84 124 '
               f'C 76 122 70 130 74 136 C 62 134 58 116 68 106 C 82 92 100 104 106 128 Z" fill="{c}" {SW}/>'
               f'<path d="M 60 98 l 8 8 M 76 88 l 4 10 M 94 88 l 0 10" stroke="{INK}" stroke-opacity="0.4" stroke-width="3"/>')
    elif style == "tall":
        one = f'<path d="M 118 112 C 108 80 100 56 80 30 C 110 44 132 74 136 106 Z" fill="{c}" {SW}/>'
    else:  # swept back, for the dragon heads
        one = f'<path d="M 116 118 C 100 96 86 76 58 62 C 90 64 120 82 134 108 Z" fill="{c}" {SW}/>'
    ridges = ""
    if style == "tall":
        ridges = "".join(f'<path d="M {a} {b} l 12 -4" stroke="{INK}" stroke-opacity="0.45" stroke-width="3"/>'
                         for a, b in ((112, 92), (104, 72), (94, 52)))
    return one + ridges + mirror(one + ridges)


def tusks():
    one = f'<path d="M 126 236 C 122 222 122 210 126 200 C 132 212 136 222 136 236 Z" fill="#F4EAD2" {THIN}/>'
    return one + mirror(one)


# ----- heads of the races that are not drawn on the human head -----------------------------------------

def cat_head(p):
    ear = (f'<path d="M 98 142 L 90 66 L 146 112 Z" fill="url(#skin)" {SW}/>'
           f'<path d="M 104 128 L 99 84 L 132 112 Z" fill="#E8A2A0" opacity="0.8"/>')
    stripes = "".join(f'<path d="{d}" fill="{p["marks"]}" opacity="0.85"/>' for d in (
        "M 150 106 L 144 138 L 150 146 L 156 138 Z", "M 124 112 L 128 136 L 136 130 Z", "M 176 112 L 172 136 L 164 130 Z",
        "M 94 180 L 116 176 L 96 190 Z", "M 206 180 L 184 176 L 204 190 Z", "M 96 206 L 114 198 L 100 214 Z",
        "M 204 206 L 186 198 L 200 214 Z"))
    head = "M 86 184 C 84 132 114 106 150 106 C 186 106 216 132 214 184 C 214 224 188 252 150 254 C 112 252 86 224 86 184 Z"
    whiskers = "".join(f'<path d="{d}" fill="none" stroke="#F4F0E8" stroke-opacity="0.8" stroke-width="2"/>' for d in (
        "M 128 222 L 70 212", "M 128 228 L 72 234", "M 172 222 L 230 212", "M 172 228 L 228 234"))
    return (ear + mirror(ear) + f'<path d="{head}" fill="url(#skin)" {SW}/>'
            + f'<path d="M 150 254 C 188 252 214 224 214 184 C 214 150 202 126 184 114 C 200 150 198 210 150 254 Z" fill="{INK}" opacity="0.14"/>'
            + stripes
            + f'<path d="M 112 224 C 112 200 130 196 150 206 C 170 196 188 200 188 224 C 186 246 114 246 112 224 Z" fill="{p["muzzle"]}"/>'
            + eyes(p, y=180, spread=30, kind="slit")
            + f'<path d="M 140 208 L 160 208 L 150 220 Z" fill="#D9737A" {THIN}/>'
            + f'<path d="M 150 220 L 150 228 M 150 228 C 144 236 136 234 134 230 M 150 228 C 156 236 164 234 166 230" fill="none" stroke="{INK}" stroke-width="3" stroke-linecap="round"/>'
            + whiskers)


def owl_head(p):
    head = "M 84 186 C 80 126 112 100 150 100 C 188 100 220 126 216 186 C 214 230 186 258 150 260 C 114 258 86 230 84 186 Z"
    tuft = f'<path d="M 100 128 C 92 102 86 86 74 70 C 102 80 118 96 126 114 Z" fill="url(#skin)" {SW}/>'
    disc = f'<path d="M 150 228 C 132 238 96 228 96 186 C 96 156 124 144 150 162 Z" fill="{p["muzzle"]}" {THIN}/>'
    feathers = "".join(f'<path d="M {x} {y} q 8 10 16 0" fill="none" stroke="{INK}" stroke-opacity="0.3" stroke-width="3"/>'
                       for x, y in ((120, 120), (142, 114), (164, 120), (110, 240), (132, 248), (154, 248), (176, 240)))
    eye = ""
    for cx in (124, 176):
        eye += (f'<circle cx="{cx}" cy="186" r="21" fill="{p["eyes"]}" {THIN}/>'
                f'<circle cx="{cx}" cy="186" r="11" fill="{INK}"/><circle cx="{cx - 6}" cy="179" r="4.5" fill="#FFFFFF"/>')
    beak = f'<path d="M 140 204 C 144 196 156 196 160 204 L 150 232 Z" fill="{p["beak"]}" {THIN}/>'
    return (tuft + mirror(tuft) + f'<path d="{head}" fill="url(#skin)" {SW}/>'
            + f'<path d="M 150 260 C 186 258 214 230 216 186 C 216 150 204 126 186 114 C 204 150 198 220 150 260 Z" fill="{INK}" opacity="0.14"/>'
            + feathers + disc + mirror(disc) + eye + beak)


def owl_body(p):
    wing = ("M 22 400 C 22 340 50 300 104 290 C 96 320 98 360 110 400 Z")
    rows = "".join(f'<path d="M {x} {y} q 10 14 20 0" fill="none" stroke="{INK}" stroke-opacity="0.35" stroke-width="3"/>'
                   for y in (320, 350, 380) for x in range(36 + (y % 20), 104, 22))
    return (f'<path d="M 112 280 L 188 280 L 196 320 L 104 320 Z" fill="{p["skin_shade"]}" {SW}/>'
            + f'<path d="{BODY}" fill="url(#cloth)" {SW}/>'
            + f'<path d="M 104 300 C 120 330 180 330 196 300 L 190 400 L 110 400 Z" fill="{p["muzzle"]}" {THIN}/>'
            + "".join(f'<path d="M {x} {y} q 8 10 16 0" fill="none" stroke="{INK}" stroke-opacity="0.3" stroke-width="3"/>'
                      for y in (330, 354, 378) for x in (122, 142, 162))
            + f'<path d="{wing}" fill="url(#skin)" {SW}/>' + rows
            + mirror(f'<path d="{wing}" fill="url(#skin)" {SW}/>' + rows)
            + f'<circle cx="150" cy="300" r="11" fill="{p["accent"]}" {THIN}/>')


def crow_head(p):
    head = "M 104 176 C 100 124 130 100 164 102 C 200 104 222 136 216 184 C 212 226 190 252 160 256 C 124 254 106 222 104 176 Z"
    crest = f'<path d="M 150 106 C 160 74 182 62 204 60 C 194 72 190 84 196 98 C 204 92 214 92 224 96 C 212 104 208 116 210 130 Z" fill="url(#skin)" {SW}/>'
    beak = (f'<path d="M 128 166 C 100 172 76 186 50 206 C 84 204 112 204 134 200 Z" fill="url(#beak)" {SW}/>'
            f'<path d="M 54 204 C 84 200 110 196 132 190" fill="none" stroke="{INK}" stroke-width="3"/>')
    eye = (f'<circle cx="152" cy="164" r="12" fill="{p["eyes"]}" {THIN}/><circle cx="150" cy="164" r="5.5" fill="{INK}"/>'
           f'<circle cx="147" cy="160" r="2.5" fill="#FFFFFF"/>'
           f'<path d="M 134 148 C 146 140 162 142 172 150" fill="none" stroke="{INK}" stroke-width="4" stroke-linecap="round"/>')
    sheen = '<path d="M 150 112 C 176 108 200 120 208 144" fill="none" stroke="#9FC9E8" stroke-opacity="0.45" stroke-width="6" stroke-linecap="round"/>'
    feathers = "".join(f'<path d="M {x} {y} q 8 12 16 0" fill="none" stroke="#9FC9E8" stroke-opacity="0.22" stroke-width="3"/>'
                       for x, y in ((150, 210), (172, 206), (190, 190), (162, 232), (184, 226)))
    return crest + f'<path d="{head}" fill="url(#skin)" {SW}/>' + sheen + feathers + eye + beak


def dragon_head(p):
    head = ("M 98 176 C 94 128 118 100 150 100 C 182 100 206 128 202 176 C 200 200 194 214 186 226 "
            "C 184 248 170 262 150 264 C 130 262 116 248 114 226 C 106 214 100 200 98 176 Z")
    frill = f'<path d="M 100 190 C 80 196 66 214 60 236 C 80 232 96 224 110 218 Z" fill="url(#horn)" {SW}/>'
    scales = "".join(f'<path d="M {x} {y} q 7 8 14 0" fill="none" stroke="{INK}" stroke-opacity="0.3" stroke-width="2.6"/>'
                     for x, y in ((128, 120), (143, 114), (158, 120), (120, 136), (136, 132), (152, 130), (166, 136),
                                  (112, 208), (176, 208), (126, 246), (160, 246)))
    snout = (f'<path d="M 124 214 C 124 200 176 200 176 214 C 176 240 166 252 150 252 C 134 252 124 240 124 214 Z" '
             f'fill="{p["muzzle"]}" {THIN}/>'
             f'<path d="M 138 222 q 4 -4 8 0 M 154 222 q 4 -4 8 0" fill="none" stroke="{INK}" stroke-width="3.5" stroke-linecap="round"/>'
             f'<path d="M 132 240 Q 150 248 168 240" fill="none" stroke="{INK}" stroke-width="3.5" stroke-linecap="round"/>')
    ridge = f'<path d="M 150 100 L 142 84 L 150 88 L 158 84 Z" fill="url(#horn)" {THIN}/>'
    return (horns(p, "swept") + frill + mirror(frill) + ridge + f'<path d="{head}" fill="url(#skin)" {SW}/>'
            + f'<path d="M 150 264 C 170 262 184 248 186 226 C 194 214 200 200 202 176 C 204 140 194 118 180 108 C 196 160 190 230 150 264 Z" fill="{INK}" opacity="0.16"/>'
            + scales + snout + eyes(p, y=178, spread=28, kind="slit")
            + f'<path d="M 108 160 L 138 168 M 192 160 L 162 168" stroke="{INK}" stroke-width="6" stroke-linecap="round"/>')


def panda_head(p):
    head = "M 86 184 C 84 132 114 104 150 104 C 186 104 216 132 214 184 C 214 228 186 256 150 258 C 114 256 86 228 86 184 Z"
    ear = f'<circle cx="98" cy="112" r="26" fill="{p["marks"]}" {SW}/><circle cx="98" cy="112" r="12" fill="#3B3B44"/>'
    patch = f'<path d="M 104 200 C 96 180 108 160 126 164 C 144 168 146 190 134 204 C 124 214 110 214 104 200 Z" fill="{p["marks"]}"/>'
    eye = ""
    for cx in (124, 176):
        eye += (f'<circle cx="{cx}" cy="186" r="7" fill="{p["eyes"]}"/><circle cx="{cx}" cy="186" r="3.5" fill="{INK}"/>'
                f'<circle cx="{cx - 2}" cy="183" r="2" fill="#FFFFFF"/>')
    return (ear + mirror(ear) + f'<path d="{head}" fill="url(#skin)" {SW}/>'
            + f'<path d="M 150 258 C 186 256 214 228 214 184 C 214 150 202 126 184 114 C 202 150 198 220 150 258 Z" fill="{INK}" opacity="0.10"/>'
            + patch + mirror(patch) + eye
            + f'<ellipse cx="150" cy="226" rx="28" ry="20" fill="#FFFFFF" opacity="0.6"/>'
            + f'<path d="M 138 214 C 138 206 162 206 162 214 C 162 222 154 226 150 226 C 146 226 138 222 138 214 Z" fill="{p["marks"]}"/>'
            + f'<path d="M 150 226 L 150 234 M 150 234 C 144 242 136 240 134 236 M 150 234 C 156 242 164 240 166 236" fill="none" stroke="{p["marks"]}" stroke-width="3" stroke-linecap="round"/>'
            + f'<ellipse cx="120" cy="222" rx="10" ry="6" fill="#E37D74" opacity="0.25"/><ellipse cx="180" cy="222" rx="10" ry="6" fill="#E37D74" opacity="0.25"/>')


# ----- the portraits -----------------------------------------------------------------------------------

def humanoid(p):
    out = [hair_back(p, p.get("hair_style", "short")), body(p)]
    out.append(human_ears(p, p.get("ears", "round")))
    out.append(face_shape(p))
    if p.get("beard"):
        out.append(nose_mouth(p, p.get("nose", "plain")))
        out.append(beard(p, p["beard"]))
    out.append(eyes(p, kind=p.get("eye_kind", "round")))
    out.append(brows(p, tilt=p.get("brow_tilt", 0), weight=p.get("brow_weight", 6)))
    if not p.get("beard"):
        out.append(nose_mouth(p, p.get("nose", "plain")))
    if p.get("tusks"):
        out.append(tusks())
    out.append(hair_front(p, p.get("hair_style", "short")))
    if p.get("horns"):
        out.append(horns(p, p["horns"]))
    if p.get("circlet"):
        out.append(f'<path d="M 94 148 C 120 136 180 136 206 148" fill="none" stroke="{p["accent"]}" stroke-width="5"/>'
                   f'<path d="M 150 130 L 158 142 L 150 154 L 142 142 Z" fill="{p["accent"]}" {THIN}/>')
    if p.get("scar"):
        out.append(f'<path d="M 178 160 L 190 204" stroke="#F4EAD2" stroke-opacity="0.7" stroke-width="3.5" stroke-linecap="round"/>')
    return "".join(out)


def creature(head_fn, body_fn=None):
    def build(p):
        parts = [hair_back(p, p.get("hair_style", "none"))]
        parts.append(body_fn(p) if body_fn else body(p))
        parts.append(head_fn(p))
        return "".join(parts)
    return build


PORTRAITS = {
    "human_1": (humanoid, dict(bg=("#2E5560", "#0B171C"), skin="#E8B896", skin_shade="#C58F6E", hair="#5A3A22",
                               hair_hi="#8A5E3A", eyes="#4F8FB8", cloth=("#3F6E8C", "#1E3446"), inner="#D9D0BE",
                               accent="#D7A35D", hair_style="short", brow="#4A2E1A")),
    "human_2": (humanoid, dict(bg=("#5C3B2A", "#150D0A"), skin="#B57E5B", skin_shade="#8E5C3F", hair="#1C1614",
                               hair_hi="#4A3A32", eyes="#6B4A2A", cloth=("#7A3A36", "#3A1A1A"), inner="#E8D8B0",
                               accent="#93E2D5", hair_style="braids", lip="#7A3434")),
    "elf_1": (humanoid, dict(bg=("#2F5A4A", "#0A1612"), skin="#F0D2B4", skin_shade="#CFA88A", hair="#E8D68A",
                             hair_hi="#FFF3C2", eyes="#3FA37A", cloth=("#3E7A5A", "#1A3A2A"), inner="#F4F0E8",
                             accent="#E8D68A", hair_style="long", ears="long", circlet=True, brow="#B8A060",
                             brow_weight=4, brow_tilt=3)),
    "elf_2": (humanoid, dict(bg=("#3C3566", "#0E0C1C"), skin="#8FA3C9", skin_shade="#6A7DA6", hair="#F2F2FA",
                             hair_hi="#FFFFFF", eyes="#B88FE8", cloth=("#4A3E7A", "#201A3A"), inner="#C9C0E8",
                             accent="#93E2D5", hair_style="side", ears="long", brow="#D8D8E8", brow_weight=4,
                             brow_tilt=3, lip="#4A3A6A")),
    "dwarf_1": (humanoid, dict(bg=("#6A4A2A", "#160E08"), skin="#E0A88A", skin_shade="#B8826A", hair="#B5532E",
                               hair_hi="#E0874E", eyes="#3A6A8A", cloth=("#5A6A72", "#262E33"), inner="#8A5E3A",
                               accent="#D7A35D", hair_style="bald", beard="full", nose="big", brow="#B5532E",
                               brow_weight=8)),
    "dwarf_2": (humanoid, dict(bg=("#3A4A5A", "#0C1116"), skin="#C99478", skin_shade="#9E6E56", hair="#9A9AA0",
                               hair_hi="#D8D8DC", eyes="#5A7A4A", cloth=("#6A3A2A", "#2E1812"), inner="#A0A0A8",
                               accent="#93E2D5", hair_style="short", beard="forked", nose="big", brow="#C8C8CC",
                               brow_weight=8)),
    "ghnome_1": (humanoid, dict(bg=("#2A5A5A", "#091616"), skin="#F2C6A0", skin_shade="#D09E7A", hair="#E86A9A",
                                hair_hi="#FFA8C8", eyes="#2A8A6A", cloth=("#C98A3A", "#6A4418"), inner="#F4F0E8",
                                accent="#93E2D5", hair_style="bun", ears="gnome", nose="big", brow="#C04A7A",
                                blush=0.4)),
    "ghnome_2": (humanoid, dict(bg=("#4A3A6A", "#100C18"), skin="#D9A98A", skin_shade="#B0806A", hair="#F4F0E8",
                                hair_hi="#FFFFFF", eyes="#4A6AB8", cloth=("#2F6A5A", "#143028"), inner="#D7A35D",
                                accent="#D7A35D", hair_style="side", ears="gnome", nose="big", beard="full",
                                brow="#E8E4DC")),
    "tabaxi_1": (creature(cat_head), dict(bg=("#5A4A22", "#14100A"), skin="#E0A050", skin_shade="#B07830",
                                          marks="#6A3A18", muzzle="#F6E2C0", eyes="#7AC84A",
                                          cloth=("#2E5A4A", "#122822"), inner="#D7A35D", accent="#D7A35D")),
    "tabaxi_2": (creature(cat_head), dict(bg=("#2A3A5A", "#0A0E18"), skin="#9A9AA6", skin_shade="#6E6E7A",
                                          marks="#2A2A34", muzzle="#E8E8EE", eyes="#E8B83A",
                                          cloth=("#6A2E3A", "#2E1218"), inner="#C9C0E8", accent="#93E2D5")),
    "owlyn_1": (creature(owl_head, owl_body), dict(bg=("#3A4A3A", "#0C120C"), skin="#A67A52", skin_shade="#7A5636",
                                                   muzzle="#E8D8BC", beak="#D7A35D", eyes="#F0B030",
                                                   cloth=("#8A6440", "#4A3420"), inner="#E8D8BC", accent="#93E2D5")),
    "owlyn_2": (creature(owl_head, owl_body), dict(bg=("#2A3A5E", "#0A0E1A"), skin="#D8DCE4", skin_shade="#A0A6B4",
                                                   muzzle="#FFFFFF", beak="#3A3A44", eyes="#F0D040",
                                                   cloth=("#B8BCC8", "#6A7080"), inner="#FFFFFF", accent="#D7A35D")),
    "kenku_1": (creature(crow_head), dict(bg=("#4A2A4A", "#120A12"), skin="#2A2E3A", skin_shade="#181A22",
                                          eyes="#E8C040", beak=("#6A6E7A", "#2A2C34"), cloth=("#7A2A2A", "#341212"),
                                          inner="#2A2E3A", accent="#D7A35D")),
    "kenku_2": (creature(crow_head), dict(bg=("#24505A", "#081416"), skin="#3A3440", skin_shade="#221E26",
                                          eyes="#E86A4A", beak=("#D8C8A0", "#8A7A5A"), cloth=("#4A5A3A", "#1E2616"),
                                          inner="#3A3440", accent="#93E2D5")),
    "dragonborn_1": (creature(dragon_head), dict(bg=("#5A2A1E", "#160A08"), skin="#C8503F", skin_shade="#8A3028",
                                                 muzzle="#E8A070", horn=("#F4EAD2", "#A8946A"), eyes="#F0C040",
                                                 cloth=("#5A5A62", "#24242A"), inner="#8A3028", accent="#D7A35D")),
    "dragonborn_2": (creature(dragon_head), dict(bg=("#1E3A5A", "#081018"), skin="#4A8AC8", skin_shade="#2A5A8A",
                                                 muzzle="#A8D0F0", horn=("#E8ECF4", "#8A94A8"), eyes="#93E2D5",
                                                 cloth=("#C8A050", "#6A5020"), inner="#2A5A8A", accent="#F4F0E8")),
    "panda_1": (creature(panda_head), dict(bg=("#2E5A3A", "#0A160E"), skin="#F4F0E8", skin_shade="#C8C4BC",
                                           marks="#22222A", eyes="#3A2A1A", cloth=("#C8503F", "#6A2420"),
                                           inner="#F3D296", accent="#D7A35D")),
    "panda_2": (creature(panda_head), dict(bg=("#4A3A22", "#140F08"), skin="#E8DCC8", skin_shade="#BCAE98",
                                           marks="#5A3020", eyes="#1A1A1A", cloth=("#2F5A6A", "#12262E"),
                                           inner="#D7A35D", accent="#93E2D5")),
    "orc_1": (humanoid, dict(bg=("#3A4A22", "#0E1208"), skin="#7FA85A", skin_shade="#5A7E3C", hair="#1E1E1A",
                             hair_hi="#4A4A40", eyes="#E8B83A", cloth=("#6A4A2E", "#2E2012"), inner="#3A2A1A",
                             accent="#C8503F", hair_style="mohawk", ears="orc", tusks=True, brow="#2A3A1A",
                             brow_weight=9, brow_tilt=-4, lip="#3A5A2A", scar=True)),
    "orc_2": (humanoid, dict(bg=("#4A2A2A", "#120A0A"), skin="#8A9A7A", skin_shade="#64725A", hair="#3A2A22",
                             hair_hi="#6A5444", eyes="#C84A3A", cloth=("#3A4A5A", "#161E26"), inner="#8A6A4A",
                             accent="#D7A35D", hair_style="tail", ears="orc", tusks=True, brow="#3A2A22",
                             brow_weight=9, brow_tilt=-4, lip="#4A5A3A")),
    "halfelf_1": (humanoid, dict(bg=("#2A4A5A", "#0A1218"), skin="#E6BC9C", skin_shade="#C09478", hair="#2A2A3A",
                                 hair_hi="#5A5A7A", eyes="#5A9A8A", cloth=("#5A4A7A", "#221A36"), inner="#E8D8B0",
                                 accent="#93E2D5", hair_style="long", ears="half", brow="#2A2A3A")),
    "halfelf_2": (humanoid, dict(bg=("#5A4A2A", "#16120A"), skin="#C89070", skin_shade="#A06E52", hair="#C87A3A",
                                 hair_hi="#F0A860", eyes="#3A7A4A", cloth=("#2E5A4A", "#10241E"), inner="#D7A35D",
                                 accent="#D7A35D", hair_style="side", ears="half", brow="#A05A2A")),
    "tifling_1": (humanoid, dict(bg=("#4A1E2A", "#12080A"), skin="#C8504A", skin_shade="#94342F", hair="#1E1A2A",
                                 hair_hi="#4A3A6A", eyes="#F0C040", horn=("#E8DCC8", "#8A7A6A"),
                                 cloth=("#2A2A3A", "#101016"), inner="#C8504A", accent="#D7A35D", hair_style="long",
                                 ears="half", horns="ram", eye_kind="glow", brow="#1E1A2A", lip="#5A1A1A")),
    "tifling_2": (humanoid, dict(bg=("#3A2A5A", "#0E0A18"), skin="#9A6AB8", skin_shade="#724A8E", hair="#E8E4F0",
                                 hair_hi="#FFFFFF", eyes="#93E2D5", horn=("#2A2430", "#0A080E"),
                                 cloth=("#6A2A3A", "#2A1016"), inner="#C9C0E8", accent="#93E2D5", hair_style="short",
                                 ears="half", horns="tall", eye_kind="glow", brow="#E8E4F0", lip="#4A2A5A")),
}


def portrait_svg(name):
    build, p = PORTRAITS[name]
    p = dict(p)
    hair = p.get("hair", p.get("skin"))
    defs = [radial("bg", p["bg"][0], p["bg"][1], cy=0.42, r=0.8),
            linear("cloth", p["cloth"][0], p["cloth"][1]),
            linear("skin", p["skin"], p["skin_shade"]),
            linear("hair", p.get("hair_hi", hair), hair)]
    horn = p.get("horn", ("#F4EAD2", "#A8946A"))
    defs.append(linear("horn", horn[0], horn[1]))
    beak = p.get("beak")
    if isinstance(beak, tuple):
        defs.append(linear("beak", beak[0], beak[1]))
    # The bust is drawn a tenth larger than its construction grid so that the head fills the frame.
    figure = f'<g transform="translate(150 250) scale(1.12) translate(-150 -250)">{build(p)}</g>'
    return svg_document(300, 400, "".join(defs), backdrop(p) + figure, f"{name} portrait")
