#!/usr/bin/env python3
"""Writes the studio's five environment presets into src/resources/hdri.

Each preset is a 512 x 256 equirectangular Radiance file (new-style run-length
scanlines) computed from a small procedural scene: a studio with soft boxes, an
overcast parking lot, a warehouse with high windows, a night scene with a few
bright lights and a clear sky with a sun. Python 3 standard library only.

Run: python3 tools/make_hdri_presets.py [output folder]
"""

import math
import os
import random
import sys

WIDTH = 512
HEIGHT = 256


# ---------------------------------------------------------------- file writing

def rgbe(r, g, b):
    v = max(r, g, b)
    if v < 1e-32:
        return (0, 0, 0, 0)
    m, e = math.frexp(v)
    scale = m * 256.0 / v
    return (min(255, int(r * scale)), min(255, int(g * scale)), min(255, int(b * scale)), e + 128)


def rle_channel(values):
    out = bytearray()
    i, n = 0, len(values)
    while i < n:
        run = 1
        while i + run < n and run < 127 and values[i + run] == values[i]:
            run += 1
        if run >= 4:
            out += bytes((128 + run, values[i]))
            i += run
            continue
        start = i
        while i < n and i - start < 128:
            if i + 3 < n and values[i] == values[i + 1] == values[i + 2] == values[i + 3]:
                break
            i += 1
        out.append(i - start)
        out += bytes(values[start:i])
    return out


def write_hdr(path, name, rows):
    """rows: HEIGHT lists of WIDTH (r, g, b) tuples, top row first."""
    data = bytearray()
    data += b"#?RADIANCE\n"
    data += ("# Zentile preset '%s', made by tools/make_hdri_presets.py\n" % name).encode("ascii")
    data += b"FORMAT=32-bit_rle_rgbe\n\n"
    data += ("-Y %d +X %d\n" % (HEIGHT, WIDTH)).encode("ascii")
    for row in rows:
        pixels = [rgbe(*p) for p in row]
        data += bytes((2, 2, WIDTH >> 8, WIDTH & 0xFF))
        for c in range(4):
            data += rle_channel([p[c] for p in pixels])
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- helpers

def directions():
    """Yields (x, y, dx, dy, dz) for every pixel, top row first.

    The viewer looks up u = atan2(z, x) / 2pi + 0.5 and v = acos(-y) / pi with v = 0
    straight down, which is the bottom row.
    """
    for y in range(HEIGHT):
        v = 1.0 - (y + 0.5) / HEIGHT
        theta = v * math.pi
        dy = -math.cos(theta)
        s = math.sin(theta)
        for x in range(WIDTH):
            u = (x + 0.5) / WIDTH
            phi = (u - 0.5) * 2.0 * math.pi
            yield x, y, math.cos(phi) * s, dy, math.sin(phi) * s


def smoothstep(e0, e1, x):
    t = min(1.0, max(0.0, (x - e0) / (e1 - e0)))
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def scale(c, k):
    return (c[0] * k, c[1] * k, c[2] * k)


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def render(shade):
    rows = [[None] * WIDTH for _ in range(HEIGHT)]
    for x, y, dx, dy, dz in directions():
        rows[y][x] = shade(dx, dy, dz)
    return rows


def soft_box(d, centre, half_w, half_h, softness):
    """A rectangular light facing the origin, seen along direction d: 0..1."""
    cx, cy, cz = centre
    dist = math.sqrt(cx * cx + cy * cy + cz * cz)
    nx, ny, nz = cx / dist, cy / dist, cz / dist
    cos_a = d[0] * nx + d[1] * ny + d[2] * nz
    if cos_a <= 0.0:
        return 0.0
    # Project onto the light's plane with a right/up basis.
    t = dist / cos_a
    px, py, pz = d[0] * t - cx, d[1] * t - cy, d[2] * t - cz
    rx, ry, rz = -nz, 0.0, nx
    rl = math.sqrt(rx * rx + rz * rz) or 1.0
    rx, rz = rx / rl, rz / rl
    ux, uy, uz = ny * rz - nz * ry, nz * rx - nx * rz, nx * ry - ny * rx
    a = px * rx + py * ry + pz * rz
    b = px * ux + py * uy + pz * uz
    fa = 1.0 - smoothstep(half_w - softness, half_w + softness, abs(a))
    fb = 1.0 - smoothstep(half_h - softness, half_h + softness, abs(b))
    return fa * fb


# ---------------------------------------------------------------- presets

def studio(dx, dy, dz):
    d = (dx, dy, dz)
    # Seamless backdrop: dark grey walls, a lighter floor fading into them.
    wall = mix((0.035, 0.035, 0.04), (0.09, 0.09, 0.095), smoothstep(-0.2, 0.6, dy))
    floor = (0.16, 0.16, 0.16)
    c = mix(floor, wall, smoothstep(-0.35, -0.05, dy))
    # Soft boxes: key (front left, high), fill (right), top, rim (behind).
    c = add(c, scale((1.0, 0.98, 0.95), 14.0 * soft_box(d, (-2.5, 2.2, 2.5), 1.1, 0.8, 0.25)))
    c = add(c, scale((0.95, 0.97, 1.0), 5.0 * soft_box(d, (3.2, 1.2, 1.0), 0.7, 1.2, 0.25)))
    c = add(c, scale((1.0, 1.0, 1.0), 8.0 * soft_box(d, (0.0, 4.0, 0.3), 1.6, 0.6, 0.3)))
    c = add(c, scale((1.0, 0.95, 0.9), 6.0 * soft_box(d, (0.5, 1.5, -3.5), 0.4, 1.4, 0.15)))
    return c


_rnd = random.Random(7)
BUILDING_HEIGHTS = [_rnd.uniform(0.04, 0.22) for _ in range(36)]


def parking(dx, dy, dz):
    # Overcast: a bright, nearly even sky, a little brighter towards the zenith.
    if dy > 0.0:
        phi = math.atan2(dz, dx)
        # Building silhouettes along the horizon.
        sector = int((phi + math.pi) / (2 * math.pi) * 36)
        if dy < BUILDING_HEIGHTS[sector % 36]:
            k = 0.10 + 0.04 * ((sector * 5) % 3)
            # Rows of windows.
            if int(dy * 90) % 3 == 1 and int((phi + math.pi) * 60) % 4 != 0:
                k *= 1.6
            return (k, k, k * 1.05)
        g = 1.1 + 0.9 * smoothstep(0.0, 1.0, dy)
        return (g * 0.96, g * 0.98, g * 1.02)
    # Asphalt with white parking stripes, seen from 1.6 m above the ground.
    t = 1.6 / max(-dy, 1e-4)
    px, pz = dx * t, dz * t
    dist = math.hypot(px, pz)
    asphalt = 0.07 + 0.015 * math.sin(px * 1.7) * math.cos(pz * 2.3)
    c = (asphalt, asphalt, asphalt * 1.03)
    lane = (abs(pz) % 12.0) > 6.0
    stripe = abs((px % 2.6) - 1.3) < 0.06 and (abs(pz) % 6.0) < 4.8 and not lane
    if stripe:
        c = (0.55, 0.55, 0.53)
    # Far ground takes the sky's overall grey.
    return mix(c, (0.25, 0.25, 0.26), smoothstep(30.0, 120.0, dist))


def warehouse(dx, dy, dz):
    # Inside a box 24 m wide (x), 8 m high, 40 m long (z); the eye at 1.6 m.
    half_x, half_z, eye, top = 12.0, 20.0, 1.6, 8.0
    hits = []
    if abs(dx) > 1e-6:
        hits.append((half_x / abs(dx), "side"))
    if abs(dz) > 1e-6:
        hits.append((half_z / abs(dz), "end"))
    if dy > 1e-6:
        hits.append(((top - eye) / dy, "ceiling"))
    if dy < -1e-6:
        hits.append((eye / -dy, "floor"))
    t, surface = min(hits)
    px, py, pz = dx * t, eye + dy * t, dz * t
    if surface == "floor":
        k = 0.10 + 0.02 * ((int(math.floor(px / 4)) + int(math.floor(pz / 4))) % 2)
        return (k * 1.02, k, k * 0.96)
    if surface == "ceiling":
        # Steel beams across, dark roof between them, skylight strips along.
        if abs((pz % 5.0) - 2.5) < 0.15:
            return (0.03, 0.03, 0.03)
        if abs(abs(px) - 5.0) < 0.7:
            return (4.0, 4.4, 5.0)
        return (0.05, 0.05, 0.055)
    # Walls: brick-brown, with a row of tall windows high up on every wall.
    along = pz if surface == "side" else px
    c = (0.14, 0.10, 0.08) if py > 1.2 else (0.08, 0.08, 0.08)
    if 4.6 < py < 7.4:
        cell = along % 4.0
        if 0.5 < cell < 3.5 and abs(((py - 4.6) % 0.95) - 0.475) < 0.42 and abs(cell - 2.0) > 0.05:
            return (6.5, 7.0, 8.0)
    return c


NIGHT_LIGHTS = [
    # (azimuth degrees, elevation degrees, radius degrees, colour, intensity)
    (25.0, 12.0, 1.6, (1.0, 0.62, 0.28), 140.0),
    (70.0, 8.0, 1.3, (1.0, 0.66, 0.3), 110.0),
    (150.0, 15.0, 2.0, (0.85, 0.9, 1.0), 160.0),
    (215.0, 10.0, 1.2, (1.0, 0.6, 0.25), 120.0),
    (300.0, 22.0, 1.8, (0.95, 0.95, 1.0), 90.0),
    (120.0, 48.0, 2.2, (0.9, 0.92, 1.0), 35.0),  # the moon
]


def night(dx, dy, dz):
    el = math.degrees(math.asin(max(-1.0, min(1.0, dy))))
    az = math.degrees(math.atan2(dz, dx)) % 360.0
    if dy > 0.0:
        c = mix((0.012, 0.014, 0.03), (0.002, 0.003, 0.01), smoothstep(0.0, 0.6, dy))
        c = add(c, scale((0.05, 0.03, 0.015), 1.0 - smoothstep(0.0, 0.12, dy)))  # city glow
        # A few stars.
        cell = (int(az * 2.0), int(el * 2.0))
        h = (cell[0] * 73856093) ^ (cell[1] * 19349663)
        if h % 97 == 0:
            c = add(c, (0.3, 0.3, 0.35))
    else:
        c = (0.006, 0.006, 0.008)
    for laz, lel, rad, col, k in NIGHT_LIGHTS:
        dist = math.hypot(((az - laz + 180.0) % 360.0) - 180.0, el - lel)
        core = 1.0 - smoothstep(rad * 0.6, rad, dist)
        glow = math.exp(-dist / (rad * 2.0)) * 0.015
        c = add(c, scale(col, k * core + k * glow))
        # Its pool of light on the ground.
        if dy < 0.0 and lel < 30.0:
            pool = math.exp(-(((az - laz + 180.0) % 360.0 - 180.0) ** 2) / 200.0) * smoothstep(-0.5, -0.05, dy)
            c = add(c, scale(col, 0.05 * pool))
    return c


SUN_AZ, SUN_EL = math.radians(35.0), math.radians(38.0)
SUN = (math.cos(SUN_AZ) * math.cos(SUN_EL), math.sin(SUN_EL), math.sin(SUN_AZ) * math.cos(SUN_EL))


def sky(dx, dy, dz):
    cos_sun = dx * SUN[0] + dy * SUN[1] + dz * SUN[2]
    if dy >= 0.0:
        horizon = (0.75, 0.85, 1.0)
        zenith = (0.08, 0.22, 0.65)
        c = mix(horizon, zenith, math.pow(dy, 0.45))
        c = scale(c, 1.6)
        # Bright halo around the sun, and the sun itself.
        halo = math.exp((cos_sun - 1.0) * 30.0)
        c = add(c, scale((1.0, 0.9, 0.75), 2.5 * halo))
        if cos_sun > math.cos(math.radians(1.6)):
            c = (3000.0, 2800.0, 2450.0)
        return c
    # Ground: grass and soil, lit by the sun.
    t = 1.6 / max(-dy, 1e-4)
    px, pz = dx * t, dz * t
    k = 0.5 + 0.5 * math.sin(px * 0.8) * math.sin(pz * 0.6)
    ground = mix((0.10, 0.12, 0.05), (0.16, 0.13, 0.08), k)
    # Haze where the ground meets the sky.
    return mix(ground, (0.55, 0.6, 0.65), smoothstep(-0.08, 0.0, dy))


PRESETS = [
    ("studio.hdr", "Studio", studio),
    ("parking.hdr", "Parking", parking),
    ("warehouse.hdr", "Warehouse", warehouse),
    ("night.hdr", "Night", night),
    ("sky.hdr", "Sky", sky),
]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "src", "resources", "hdri")
    os.makedirs(out, exist_ok=True)
    for file_name, name, shade in PRESETS:
        path = os.path.join(out, file_name)
        write_hdr(path, name, render(shade))
        print("%s: %d bytes" % (path, os.path.getsize(path)))


if __name__ == "__main__":
    main()
