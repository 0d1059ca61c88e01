#!/usr/bin/env python3
"""Writes a sample walk animation as a figure-posing program exports it.

    make_sample.py --out DIR [--name walk] [--vertices N] [--frames F]
                   [--crlf] [--pad WIDTH] [--seed S] [--take walk|holds|onward|turn]

DIR/<name>_0.obj ... DIR/<name>_<F-1>.obj hold one whole copy of the figure per frame
(frame 0 is the base pose); DIR/<name>.mtl is the material library they name. With --bundled
the library names bitmap files that are written beside it.

The figure is made of separate body parts, each its own "g" group: where two parts meet,
each side has its own ring of vertices at the same positions (the seams a weld closes).
Faces mix the corner forms v/t/n, v//n, v/t and v, triangles, quads and capping polygons of
up to eight corners; materials alternate between the parts so that no material's faces are
contiguous in the file. The output depends only on the arguments.

--take picks the motion: walk (one whole cycle over the frames, so the last frame comes back
to the first), holds (poses held for five frames, then moved to the next in three), onward (a
third of a cycle: no pose comes again) or turn (the walk, the figure turning a quarter round
about its vertical axis within four frames a third of the way in).
"""

import argparse
import math
import os
import random
import struct
import sys

# Materials in the order the library defines them: name, Ka, Kd, Ks, Ns, map_Kd, map_Bump.
MATERIALS = [
    ("skin", (0.20, 0.15, 0.12), (0.85, 0.64, 0.52), (0.10, 0.10, 0.10), 12.0,
     "C:\\Figure Textures\\skin tone.bmp", "skin.bum"),
    ("hair", (0.05, 0.03, 0.02), (0.25, 0.16, 0.09), (0.30, 0.30, 0.30), 40.0, "", ""),
    ("shirt", (0.10, 0.12, 0.20), (0.30, 0.42, 0.75), (0.05, 0.05, 0.05), 4.0, "shirt.bmp", ""),
    ("belt", (0.05, 0.04, 0.03), (0.20, 0.13, 0.07), (0.50, 0.45, 0.40), 60.0, "", ""),
    ("pants", (0.08, 0.08, 0.10), (0.22, 0.24, 0.32), (0.02, 0.02, 0.02), 2.0, "denim.bmp", ""),
    ("shoes", (0.02, 0.02, 0.02), (0.10, 0.08, 0.07), (0.60, 0.60, 0.60), 80.0, "", ""),
]

# The bundled sample's maps: bitmap files written beside the library, so that a first run finds
# every texture (name, colour, variation).
BUNDLED_MAPS = {
    "skin": ("skin.bmp", "skin_bump.bmp"),
    "shirt": ("shirt.bmp", ""),
    "pants": ("denim.bmp", ""),
}
BUNDLED_BITMAPS = [
    ("skin.bmp", (222, 170, 140), 10),
    ("skin_bump.bmp", (128, 128, 128), 40),
    ("shirt.bmp", (80, 110, 190), 16),
    ("denim.bmp", (60, 70, 100), 24),
]
BITMAP_SIZE = 32

# Corner form per material for the faces of the tubes: (texture, normal) written or not.
TUBE_FORM = {
    "skin": (True, True),
    "hair": (True, True),
    "shirt": (True, True),
    "belt": (False, True),
    "pants": (True, False),
    "shoes": (False, True),
}


class Part:
    """One body part: a tube of rings along one bone of a chain."""

    def __init__(self, group, chain, bone, length, r0, bulge, r1, materials,
                 flatten=0.0, start_cap=False, end_cap=False):
        self.group = group
        self.chain = chain
        self.bone = bone
        self.length = length
        self.r0, self.bulge, self.r1 = r0, bulge, r1
        self.materials = materials  # (material, from t) pairs, t ascending
        self.flatten = flatten      # how much the far end is flattened across (hands)
        self.start_cap = start_cap
        self.end_cap = end_cap
        self.rings = 2
        self.jitter = []

    def material_at(self, t):
        name = self.materials[0][0]
        for material, start in self.materials:
            if t >= start:
                name = material
        return name


# Chains: spine (up from the pelvis), legs and arms (down from hip and shoulder joints).
# Joint radii are shared by the two parts that meet there, so their seam rings coincide.
def build_parts():
    parts = [
        Part("hip", "spine", 0, 0.12, 0.140, 0.010, 0.130, [("pants", 0.0)], start_cap=True),
        Part("abdomen", "spine", 1, 0.14, 0.130, 0.005, 0.135,
             [("belt", 0.0), ("shirt", 0.3)]),
        Part("chest", "spine", 2, 0.30, 0.135, 0.045, 0.060, [("shirt", 0.0)]),
        Part("neck", "spine", 3, 0.10, 0.060, 0.000, 0.055, [("skin", 0.0)]),
        Part("head", "spine", 4, 0.24, 0.055, 0.070, 0.030,
             [("skin", 0.0), ("hair", 0.62)], end_cap=True),
    ]
    for side in "lr":
        parts += [
            Part(side + "Shldr", side + "Arm", 0, 0.30, 0.050, 0.008, 0.040, [("shirt", 0.0)],
                 start_cap=True),
            Part(side + "ForeArm", side + "Arm", 1, 0.27, 0.040, 0.006, 0.030,
                 [("shirt", 0.0), ("skin", 0.5)]),
            Part(side + "Hand", side + "Arm", 2, 0.18, 0.030, 0.010, 0.015, [("skin", 0.0)],
                 flatten=0.55, end_cap=True),
        ]
    for side in "lr":
        parts += [
            Part(side + "Thigh", side + "Leg", 0, 0.45, 0.080, 0.020, 0.050, [("pants", 0.0)],
                 start_cap=True),
            Part(side + "Shin", side + "Leg", 1, 0.43, 0.050, 0.015, 0.040, [("pants", 0.0)]),
            Part(side + "Foot", side + "Leg", 2, 0.20, 0.040, 0.015, 0.025, [("shoes", 0.0)],
                 end_cap=True),
        ]
    return parts


def pose(phase):
    """Joint start point and absolute bone angles of every chain at a phase of the walk.

    An angle a is a direction in the sagittal plane: (0, -cos a, sin a), so 0 points down,
    pi/2 forward and pi up. Everything is a smooth function of the phase.
    """
    s = math.sin(phase)
    bob = 0.02 * math.cos(2.0 * phase)
    lean = 0.05 + 0.015 * math.cos(2.0 * phase)
    chains = {
        "spine": ((0.0, 0.92 + bob, 0.0),
                  [math.pi - lean * 0.5, math.pi - lean, math.pi - lean * 1.2,
                   math.pi - lean * 0.3, math.pi + 0.05]),
    }
    for side, sign in (("l", 1.0), ("r", -1.0)):
        leg_swing = 0.45 * s * sign
        knee = 0.1 + 0.5 * (0.5 - 0.5 * math.cos(phase * 1.0 + (0.0 if sign > 0 else math.pi)
                                                  + 1.2))
        ankle = 0.15 * math.sin(phase + (0.0 if sign > 0 else math.pi) + 0.6)
        thigh = leg_swing
        shin = thigh - knee
        foot = math.pi / 2 + ankle
        chains[side + "Leg"] = ((0.09 * sign, 0.93 + bob, 0.0), [thigh, shin, foot])

        arm_swing = -0.35 * s * sign
        elbow = 0.2 + 0.25 * (0.5 + 0.5 * math.sin(phase * sign))
        upper = arm_swing
        fore = upper + elbow
        hand = fore + 0.1
        chains[side + "Arm"] = ((0.20 * sign, 1.40 + bob, 0.0), [upper, fore, hand])
    return chains


def choose_resolution(parts, target_vertices):
    """Ring segments and rings per part so the vertex count comes near the target."""
    segments = max(6, min(256, int(round(math.sqrt(target_vertices) / 3.5))))
    total_length = sum(p.length for p in parts)
    rings_wanted = target_vertices / segments - 2 * len(parts)
    density = max(0.0, rings_wanted) / total_length
    for p in parts:
        p.rings = 2 + int(round(p.length * density))
    return segments


class Figure:
    def __init__(self, target_vertices, seed, bundled=False):
        # The bundled sample: a posing program's proportions (about 0.7 units tall) and a
        # texture vertex on every corner; otherwise every corner form, for the tests.
        self.bundled = bundled
        self.scale = 0.7 / 1.8 if bundled else 1.0
        self.parts = build_parts()
        self.segments = choose_resolution(self.parts, target_vertices)
        rng = random.Random(seed)
        for p in self.parts:
            # Interior rings vary a little in radius; the same in every frame.
            p.jitter = [1.0] + [1.0 + rng.uniform(-0.03, 0.03) for _ in range(p.rings - 2)] + [1.0]
        s = self.segments
        self.cos = [math.cos(2.0 * math.pi * j / s) for j in range(s)]
        self.sin = [math.sin(2.0 * math.pi * j / s) for j in range(s)]
        self.caps_centred = s > 8
        self._layout()

    def _layout(self):
        """Vertex and texture-vertex numbering of every part (1-based, as OBJ counts)."""
        s = self.segments
        v = 1
        t = 1
        for p in self.parts:
            p.first_vertex = v
            v += p.rings * s
            p.start_centre = p.end_centre = 0
            if self.caps_centred and p.start_cap:
                p.start_centre = v
                v += 1
            if self.caps_centred and p.end_cap:
                p.end_centre = v
                v += 1
            p.first_tex = t
            t += p.rings * (s + 1)
        self.vertex_count = v - 1
        self.tex_count = t - 1

    def rings(self, phase):
        """Per part, its rings as (centre, direction angle, radius, flatten) at a phase."""
        chains = pose(phase)
        joints = {}
        for name, (start, angles) in chains.items():
            points = [start]
            lengths = [p.length for p in self.parts if p.chain == name]
            for length, a in zip(lengths, angles):
                x, y, z = points[-1]
                points.append((x, y - length * math.cos(a), z + length * math.sin(a)))
            # Each joint ring faces the mean direction of the two bones it joins.
            ends = [angles[0]] + [(angles[k - 1] + angles[k]) * 0.5
                                  for k in range(1, len(angles))] + [angles[-1]]
            joints[name] = (points, ends)
        result = []
        for p in self.parts:
            points, ends = joints[p.chain]
            a0, a1 = ends[p.bone], ends[p.bone + 1]
            (x0, y0, z0), (x1, y1, z1) = points[p.bone], points[p.bone + 1]
            rings = []
            n = p.rings
            for i in range(n):
                t = i / (n - 1)
                r = ((p.r0 + (p.r1 - p.r0) * t) + p.bulge * math.sin(math.pi * t)) * p.jitter[i]
                rings.append(((x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, z0 + (z1 - z0) * t),
                              a0 + (a1 - a0) * t, r, 1.0 - p.flatten * math.sin(0.5 * math.pi * t)))
            result.append(rings)
        return result

    def frame_lines(self, phase, turn=0.0):
        """The v and vn lines of one frame, turned by turn radians about the vertical axis."""
        cos, sin = self.cos, self.sin
        ct, st = math.cos(turn), math.sin(turn)

        def turned(x, y, z):
            return (x * ct + z * st, y, -x * st + z * ct)
        v_lines = []
        vn_lines = []
        previous = None
        for p, rings in zip(self.parts, self.rings(phase)):
            first = None
            last = None
            for i, (c, a, r, f) in enumerate(rings):
                if i == 0 and previous is not None and p.bone > 0:
                    # The seam: this part's first ring repeats its neighbour's last ring.
                    lines, normals = previous
                else:
                    cx, cy, cz = c
                    dy, dz = -math.cos(a), math.sin(a)
                    rf = r * f
                    k = self.scale
                    lines = ["v %.6f %.6f %.6f\n" % turned(k * (cx + rf * co),
                                                            k * (cy + r * si * dz),
                                                            k * (cz - r * si * dy))
                             for co, si in zip(cos, sin)]
                    normals = ["vn %.6f %.6f %.6f\n" % turned(co, si * dz, -si * dy)
                               for co, si in zip(cos, sin)]
                v_lines += lines
                vn_lines += normals
                if i == 0:
                    first = (c, a)
                last = (c, a)
                previous = (lines, normals)
            for centre, (c, a), sign in ((p.start_centre, first, -1.0),
                                         (p.end_centre, last, 1.0)):
                if centre:
                    dy, dz = -math.cos(a), math.sin(a)
                    v_lines.append("v %.6f %.6f %.6f\n" % turned(*(self.scale * x for x in c)))
                    vn_lines.append("vn %.6f %.6f %.6f\n" % turned(0.0, sign * dy, sign * dz))
        return "".join(v_lines), "".join(vn_lines)

    def texture_lines(self):
        s = self.segments
        out = []
        v0 = 0.0
        for p in self.parts:
            for i in range(p.rings):
                v = v0 + 0.2 * i / (p.rings - 1)
                out += ["vt %.6f %.6f\n" % (j / s, v) for j in range(s + 1)]
            v0 = (v0 + 0.2) % 1.0
        return "".join(out)

    def face_lines(self):
        s = self.segments
        out = []
        current = None

        def use(material):
            nonlocal current
            if material != current:
                out.append("usemtl %s\n" % material)
                current = material

        for k, p in enumerate(self.parts):
            out.append("g %s\n" % p.group)
            current = None  # a figure-posing program repeats usemtl after each group line
            n = p.rings
            for i in range(n - 1):
                material = p.material_at((i + 0.5) / (n - 1))
                use(material)
                tex, nor = (True, True) if self.bundled else TUBE_FORM[material]
                a = p.first_vertex + i * s
                b = a + s
                ta = p.first_tex + i * (s + 1)
                tb = ta + s + 1
                triangles = (i + k) % 4 == 1
                for j in range(s):
                    j1 = (j + 1) % s
                    corners = ((a + j, ta + j), (a + j1, ta + j + 1),
                               (b + j1, tb + j + 1), (b + j, tb + j))
                    if tex and nor:
                        c = ["%d/%d/%d" % (vi, ti, vi) for vi, ti in corners]
                    elif tex:
                        c = ["%d/%d" % (vi, ti) for vi, ti in corners]
                    elif nor:
                        c = ["%d//%d" % (vi, vi) for vi, _ in corners]
                    else:
                        c = ["%d" % vi for vi, _ in corners]
                    if triangles:
                        out.append("f %s %s %s\nf %s %s %s\n" % (c[0], c[1], c[2],
                                                                 c[0], c[2], c[3]))
                    else:
                        out.append("f %s %s %s %s\n" % tuple(c))
            if p.start_cap:
                use(p.material_at(0.0))
                ring = [p.first_vertex + j for j in range(s)]
                self._cap(out, list(reversed(ring)), p.start_centre,
                          self._cap_corner(p, 0, lambda i: "%d" % i))
            if p.end_cap:
                use(p.material_at(1.0))
                ring = [p.first_vertex + (n - 1) * s + j for j in range(s)]
                self._cap(out, ring, p.end_centre,
                          self._cap_corner(p, n - 1, lambda i: "%d//%d" % (i, i)))
        return "".join(out)

    def _cap_corner(self, p, ring_index, plain):
        """The corner form of a cap: plain, or v/t/n on the ring's own texture vertices."""
        if not self.bundled:
            return plain
        s = self.segments
        first = p.first_vertex + ring_index * s
        tex = p.first_tex + ring_index * (s + 1)

        def corner(i):
            t = tex + (i - first) if first <= i < first + s else tex
            return "%d/%d/%d" % (i, t, i)
        return corner

    @staticmethod
    def _cap(out, ring, centre, corner):
        """Closes a ring: one polygon, or a fan of polygons of up to eight corners."""
        if not centre:
            out.append("f " + " ".join(corner(i) for i in ring) + "\n")
            return
        step = 6
        closed = ring + [ring[0]]
        for start in range(0, len(ring), step):
            piece = closed[start:start + step + 1]
            out.append("f " + " ".join(corner(i) for i in [centre] + piece) + "\n")


def write_text(path, text, crlf):
    if crlf:
        text = text.replace("\n", "\r\n")
    with open(path, "wb") as f:
        f.write(text.encode("ascii"))


def bitmap(colour, variation, seed):
    """A 24-bit BMP of BITMAP_SIZE squared pixels: colour with a little even noise."""
    rng = random.Random(seed)
    row_bytes = (3 * BITMAP_SIZE + 3) // 4 * 4
    pixels = bytearray()
    for _ in range(BITMAP_SIZE):
        row = bytearray()
        for _ in range(BITMAP_SIZE):
            shift = rng.randint(-variation, variation)
            r, g, b = (max(0, min(255, c + shift)) for c in colour)
            row += bytes((b, g, r))
        row += bytes(row_bytes - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, BITMAP_SIZE, BITMAP_SIZE, 1, 24, 0, len(pixels),
                       2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def material_library(bundled=False):
    out = ["# Material library\n"]
    for name, ka, kd, ks, ns, map_kd, map_bump in MATERIALS:
        if bundled:
            map_kd, map_bump = BUNDLED_MAPS.get(name, ("", ""))
        out.append("newmtl %s\n" % name)
        out.append("Ka %.6f %.6f %.6f\n" % ka)
        out.append("Kd %.6f %.6f %.6f\n" % kd)
        out.append("Ks %.6f %.6f %.6f\n" % ks)
        out.append("Ns %.6f\n" % ns)
        out.append("illum 2\n")
        out.append("d 1.000000\n")
        if map_kd:
            out.append("map_Kd %s\n" % map_kd)
        if map_bump:
            out.append("map_Bump %s\n" % map_bump)
        out.append("\n")
    return "".join(out)


TAKES = ("walk", "holds", "onward", "turn")


def smoothstep(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


def take_pose(take, frame, frames):
    """The walk's phase and the figure's turn (radians) at a frame of a take."""
    cycle = 2.0 * math.pi * frame / frames
    if take == "holds":
        pose_index, into = divmod(frame, 8)
        return 2.0 * math.pi / 6.0 * (pose_index + smoothstep((into - 4) / 4.0)), 0.0
    if take == "onward":
        return cycle / 3.0, 0.0
    if take == "turn":
        start = frames // 3
        return cycle, 0.5 * math.pi * smoothstep((frame - start) / 4.0)
    return cycle, 0.0


def main(argv):
    parser = argparse.ArgumentParser(description="Write a sample walk animation (OBJ + MTL).")
    parser.add_argument("--out", required=True, help="output directory (created if needed)")
    parser.add_argument("--name", default="walk", help="animation name (file name prefix)")
    parser.add_argument("--vertices", type=int, default=15000, help="approximate vertex count")
    parser.add_argument("--frames", type=int, default=30, help="number of frames")
    parser.add_argument("--crlf", action="store_true", help="Windows line ends (CR LF)")
    parser.add_argument("--pad", type=int, default=0, help="zero-pad frame numbers to WIDTH")
    parser.add_argument("--seed", type=int, default=1, help="seed of the shape variation")
    parser.add_argument("--take", choices=TAKES, default="walk",
                        help="the motion: walk (a whole cycle), holds, onward (never repeats), "
                             "turn (a fast quarter turn)")
    parser.add_argument("--bundled", action="store_true",
                        help="the sample shipped with the program: about 0.7 units tall, "
                             "texture coordinates on every face")
    args = parser.parse_args(argv)
    if args.frames < 1:
        parser.error("--frames must be at least 1")
    if args.vertices < 1:
        parser.error("--vertices must be at least 1")
    if args.pad < 0 or args.pad > 12:
        parser.error("--pad must be between 0 and 12")
    if not args.name or any(ch in args.name for ch in "/\\ \t\r\n"):
        parser.error("--name must be a non-empty word without separators")

    os.makedirs(args.out, exist_ok=True)
    figure = Figure(args.vertices, args.seed, args.bundled)
    header = "mtllib %s.mtl\n" % args.name
    texture = figure.texture_lines()
    faces = figure.face_lines()

    write_text(os.path.join(args.out, args.name + ".mtl"), material_library(args.bundled),
               args.crlf)
    if args.bundled:
        for index, (name, colour, variation) in enumerate(BUNDLED_BITMAPS):
            with open(os.path.join(args.out, name), "wb") as f:
                f.write(bitmap(colour, variation, args.seed * 100 + index))
    for frame in range(args.frames):
        phase, turn = take_pose(args.take, frame, args.frames)
        v, vn = figure.frame_lines(phase, turn)
        text = "".join(("# %s frame %d\n" % (args.name, frame), header, v, texture, vn, faces))
        name = "%s_%0*d.obj" % (args.name, args.pad, frame) if args.pad else "%s_%d.obj" % (
            args.name, frame)
        write_text(os.path.join(args.out, name), text, args.crlf)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
