#!/usr/bin/env python3
"""Writes the demo's glTF models beside this script, or into the folder given (standard library only):
crate.gltf, a unit cube whose four side faces are one primitive with vertex colours and a
wood-brown material, and whose top and bottom are a second primitive with a lighter one;
soldier.gltf, a box soldier skinned to three bones (Body, LegL, LegR) with the clips idle,
walk and attack, which the packer bakes into a vertex animation texture;
figure.gltf, a skinned figure (a body with legs and a head, two arms on their own bones) with
two clips, "walk" (the arms swing, a "Step" event each) and "wave" (the left arm goes up and
waves, a "Wave" event), which the client skins on the GPU.
Run it again after editing; its output is checked in."""
import base64, json, math, os, struct, sys

HERE = os.path.dirname(os.path.abspath(__file__))

# glTF space: right-handed, +y up; each face's triangles turn counter-clockwise seen from outside.
FACES = {  # normal: four corners counter-clockwise seen from outside
    (1, 0, 0): [(1, -1, 1), (1, -1, -1), (1, 1, -1), (1, 1, 1)],
    (-1, 0, 0): [(-1, -1, -1), (-1, -1, 1), (-1, 1, 1), (-1, 1, -1)],
    (0, 0, 1): [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)],
    (0, 0, -1): [(1, -1, -1), (-1, -1, -1), (-1, 1, -1), (1, 1, -1)],
    (0, 1, 0): [(-1, 1, 1), (1, 1, 1), (1, 1, -1), (-1, 1, -1)],
    (0, -1, 0): [(-1, -1, -1), (1, -1, -1), (1, -1, 1), (-1, -1, 1)],
}
UV = [(0, 1), (1, 1), (1, 0), (0, 0)]


def crate():
    pos, nrm, uv, col, groups = [], [], [], [], {0: [], 1: []}
    for n, corners in FACES.items():
        base = len(pos)
        for i, c in enumerate(corners):
            pos.append(tuple(0.5 * v for v in c))
            nrm.append(n)
            uv.append(UV[i])
            shade = 255 if c[1] > 0 else 200  # darker towards the floor
            col.append((shade, shade, shade, 255))
        groups[1 if n[1] else 0] += [base, base + 1, base + 2, base, base + 2, base + 3]
    blob, views, accessors = bytearray(), [], []

    def add(data, count, ctype, kind, **extra):
        while len(blob) % 4:
            blob.append(0)
        views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(data)})
        blob.extend(data)
        accessors.append(dict({"bufferView": len(views) - 1, "componentType": ctype, "count": count, "type": kind}, **extra))
        return len(accessors) - 1

    flat = lambda rows: [v for r in rows for v in r]
    attrs = {
        "POSITION": add(struct.pack("<%df" % (3 * len(pos)), *flat(pos)), len(pos), 5126, "VEC3",
                        min=[-0.5] * 3, max=[0.5] * 3),
        "NORMAL": add(struct.pack("<%df" % (3 * len(nrm)), *flat(nrm)), len(nrm), 5126, "VEC3"),
        "TEXCOORD_0": add(struct.pack("<%df" % (2 * len(uv)), *flat(uv)), len(uv), 5126, "VEC2"),
        "COLOR_0": add(struct.pack("<%dB" % (4 * len(col)), *flat(col)), len(col), 5121, "VEC4", normalized=True),
    }
    prims = [{"attributes": attrs, "indices": add(struct.pack("<%dH" % len(ix), *ix), len(ix), 5123, "SCALAR"),
              "material": m} for m, ix in sorted(groups.items())]
    return {
        "asset": {"version": "2.0", "generator": "make_models.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Crate", "mesh": 0}],
        "meshes": [{"name": "crate", "primitives": prims}],
        "materials": [
            {"name": "sides", "pbrMetallicRoughness": {"baseColorFactor": [0.55, 0.35, 0.18, 1]}},
            {"name": "lids", "pbrMetallicRoughness": {"baseColorFactor": [0.8, 0.65, 0.4, 1]}},
        ],
        "accessors": accessors,
        "bufferViews": views,
        "buffers": [{"byteLength": len(blob),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(blob)).decode()}],
    }


# Soldier parts: (min corner, max corner, colour, bone); bones 0 Body, 1 LegL, 2 LegR.
SOLDIER = [
    ((-0.22, 0.5, -0.13), (0.22, 1.05, 0.13), (200, 40, 40), 0),      # torso, the team colour
    ((-0.13, 1.05, -0.12), (0.13, 1.32, 0.12), (235, 200, 160), 0),   # head
    ((0.22, 0.62, -0.05), (0.32, 1.0, 0.05), (200, 40, 40), 0),       # shield arm
    ((-0.31, 0.74, -0.2), (-0.22, 0.84, 0.6), (180, 180, 190), 0),    # spear held forward
    ((0.03, 0.0, -0.09), (0.2, 0.5, 0.09), (60, 50, 40), 1),          # left leg
    ((-0.2, 0.0, -0.09), (-0.03, 0.5, 0.09), (60, 50, 40), 2),        # right leg
]
HIP = 0.5


def quat_x(deg):
    a = math.radians(deg) / 2
    return [math.sin(a), 0.0, 0.0, math.cos(a)]


def soldier():
    pos, nrm, col, joints, weights, ix = [], [], [], [], [], []
    for lo, hi, rgb, bone in SOLDIER:
        for n, corners in FACES.items():
            base = len(pos)
            for c in corners:
                pos.append(tuple(lo[k] if c[k] < 0 else hi[k] for k in range(3)))
                nrm.append(n)
                col.append(rgb + (255,))
                joints.append((bone, 0, 0, 0))
                weights.append((1.0, 0.0, 0.0, 0.0))
            ix += [base, base + 1, base + 2, base, base + 2, base + 3]
    blob, views, accessors = bytearray(), [], []

    def add(data, count, ctype, kind, **extra):
        while len(blob) % 4:
            blob.append(0)
        views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(data)})
        blob.extend(data)
        accessors.append(dict({"bufferView": len(views) - 1, "componentType": ctype, "count": count, "type": kind}, **extra))
        return len(accessors) - 1

    flat = lambda rows: [v for r in rows for v in r]
    floats = lambda rows, kind, **extra: add(struct.pack("<%df" % len(flat(rows)), *flat(rows)), len(rows), 5126, kind, **extra)
    attrs = {
        "POSITION": floats(pos, "VEC3", min=[min(p[k] for p in pos) for k in range(3)],
                           max=[max(p[k] for p in pos) for k in range(3)]),
        "NORMAL": floats(nrm, "VEC3"),
        "COLOR_0": add(struct.pack("<%dB" % (4 * len(col)), *flat(col)), len(col), 5121, "VEC4", normalized=True),
        "JOINTS_0": add(struct.pack("<%dB" % (4 * len(joints)), *flat(joints)), len(joints), 5121, "VEC4"),
        "WEIGHTS_0": floats(weights, "VEC4"),
    }
    indices = add(struct.pack("<%dH" % len(ix), *ix), len(ix), 5123, "SCALAR")
    # Bones at the hip: Body at (0, HIP, 0), the legs 0.12 to either side of it.
    binds = [(0.0, HIP, 0.0), (0.12, HIP, 0.0), (-0.12, HIP, 0.0)]
    ibm = floats([(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1) for x, y, z in binds], "MAT4")

    def clip(name, channels):
        samplers, chans = [], []
        for node, path, times, values in channels:
            kind = "VEC4" if path == "rotation" else "VEC3"
            inp = floats([(t,) for t in times], "SCALAR", min=[times[0]], max=[times[-1]])
            samplers.append({"input": inp, "output": floats(values, kind), "interpolation": "LINEAR"})
            chans.append({"sampler": len(samplers) - 1, "target": {"node": node, "path": path}})
        return {"name": name, "samplers": samplers, "channels": chans}

    body, leg_l, leg_r = 1, 2, 3
    swing = [0, 0.25, 0.5, 0.75, 1.0]
    animations = [
        clip("idle", [(body, "translation", [0, 0.5, 1.0], [(0, HIP, 0), (0, HIP + 0.03, 0), (0, HIP, 0)])]),
        clip("walk", [
            (leg_l, "rotation", swing, [quat_x(a) for a in (35, 0, -35, 0, 35)]),
            (leg_r, "rotation", swing, [quat_x(a) for a in (-35, 0, 35, 0, -35)]),
            (body, "translation", swing, [(0, HIP + d, 0) for d in (0, 0.04, 0, 0.04, 0)]),
        ]),
        clip("attack", [
            (body, "rotation", [0, 0.3, 0.4, 0.8], [quat_x(a) for a in (0, -20, 40, 0)]),
            (leg_l, "rotation", [0, 0.4, 0.8], [quat_x(a) for a in (0, -25, 0)]),
        ]),
    ]
    return {
        "asset": {"version": "2.0", "generator": "make_models.py"},
        "scene": 0,
        "scenes": [{"nodes": [0, 1]}],
        "nodes": [
            {"name": "Soldier", "mesh": 0, "skin": 0},
            {"name": "Body", "translation": [0, HIP, 0], "children": [2, 3]},
            {"name": "LegL", "translation": [0.12, 0, 0]},
            {"name": "LegR", "translation": [-0.12, 0, 0]},
        ],
        "skins": [{"name": "soldier", "joints": [body, leg_l, leg_r], "inverseBindMatrices": ibm}],
        "meshes": [{"name": "soldier", "primitives": [{"attributes": attrs, "indices": indices, "material": 0}]}],
        "materials": [{"name": "soldier", "pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 1]}}],
        "animations": animations,
        "accessors": accessors,
        "bufferViews": views,
        "buffers": [{"byteLength": len(blob),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(blob)).decode()}],
    }


def box(center, size, joint):
    """A box's 24 vertices (position, normal, joint) and 36 indices, counter-clockwise outside."""
    verts, idx = [], []
    for n, corners in FACES.items():
        base = len(verts)
        for c in corners:
            verts.append((tuple(center[k] + 0.5 * size[k] * c[k] for k in range(3)), n, joint))
        idx += [base, base + 1, base + 2, base, base + 2, base + 3]
    return verts, idx


def quat(axis, degrees):
    h = math.radians(degrees) / 2
    return [round(a * math.sin(h), 6) for a in axis] + [round(math.cos(h), 6)]


SHOULDER = 1.45


def figure():
    parts = [  # (boxes, material): body, head and legs on the spine; the arms on their own bones
        ([((0, 1.0, 0), (0.6, 0.9, 0.35), 0), ((0, 1.75, 0), (0.35, 0.35, 0.35), 0),
          ((0.15, 0.28, 0), (0.2, 0.56, 0.22), 0), ((-0.15, 0.28, 0), (0.2, 0.56, 0.22), 0)], 0),
        ([((0.4, SHOULDER - 0.38, 0), (0.16, 0.8, 0.16), 1), ((-0.4, SHOULDER - 0.38, 0), (0.16, 0.8, 0.16), 2)], 1),
    ]
    blob, views, accessors = bytearray(), [], []

    def add(data, count, ctype, kind, **extra):
        while len(blob) % 4:
            blob.append(0)
        views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(data)})
        blob.extend(data)
        accessors.append(dict({"bufferView": len(views) - 1, "componentType": ctype, "count": count, "type": kind}, **extra))
        return len(accessors) - 1

    prims = []
    for boxes, material in parts:
        verts, idx = [], []
        for center, size, joint in boxes:
            v, i = box(center, size, joint)
            idx += [len(verts) + k for k in i]
            verts += v
        pos = [c for p, _, _ in verts for c in p]
        lo = [min(p[k] for p, _, _ in verts) for k in range(3)]
        hi = [max(p[k] for p, _, _ in verts) for k in range(3)]
        attrs = {
            "POSITION": add(struct.pack("<%df" % len(pos), *pos), len(verts), 5126, "VEC3", min=lo, max=hi),
            "NORMAL": add(struct.pack("<%df" % (3 * len(verts)), *[c for _, n, _ in verts for c in n]), len(verts),
                          5126, "VEC3"),
            "JOINTS_0": add(struct.pack("<%dB" % (4 * len(verts)), *[c for _, _, j in verts for c in (j, 0, 0, 0)]),
                            len(verts), 5121, "VEC4"),
            "WEIGHTS_0": add(struct.pack("<%df" % (4 * len(verts)), *[c for _ in verts for c in (1, 0, 0, 0)]),
                             len(verts), 5126, "VEC4"),
        }
        prims.append({"attributes": attrs, "indices": add(struct.pack("<%dH" % len(idx), *idx), len(idx), 5123,
                                                           "SCALAR"), "material": material})
    inverse = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
    for x in (0.4, -0.4):
        inverse += [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -SHOULDER, 0, 1]
    ibm = add(struct.pack("<48f", *inverse), 3, 5126, "MAT4")

    animations = []

    def clip(name, channels, events):
        samplers, chans = [], []
        for node, keys in channels:
            times = [t for t, _ in keys]
            values = [c for _, q in keys for c in q]
            samplers.append({"input": add(struct.pack("<%df" % len(times), *times), len(times), 5126, "SCALAR",
                                          min=[times[0]], max=[times[-1]]),
                             "output": add(struct.pack("<%df" % len(values), *values), len(keys), 5126, "VEC4"),
                             "interpolation": "LINEAR"})
            chans.append({"sampler": len(samplers) - 1, "target": {"node": node, "path": "rotation"}})
        animations.append({"name": name, "samplers": samplers, "channels": chans, "extras": {"events": events}})

    swing = [0, 35, 0, -35, 0]
    clip("walk", [(2, [(i * 0.25, quat((1, 0, 0), a)) for i, a in enumerate(swing)]),
                  (3, [(i * 0.25, quat((1, 0, 0), -a)) for i, a in enumerate(swing)])],
         [{"time": 0.25, "functionName": "Step", "intParameter": 1, "stringParameter": "left"},
          {"time": 0.75, "functionName": "Step", "intParameter": 2, "stringParameter": "right"}])
    clip("wave", [(2, [(t, quat((0, 0, 1), a)) for t, a in [(0, 0), (0.4, 150), (0.8, 120), (1.2, 150), (1.6, 0)]]),
                  (3, [(0, quat((1, 0, 0), 0)), (1.6, quat((1, 0, 0), 0))])],
         [{"time": 0.8, "functionName": "Wave", "floatParameter": 0.5, "stringParameter": "hello"}])
    return {
        "asset": {"version": "2.0", "generator": "make_models.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Figure", "children": [1, 4]}, {"name": "Spine", "children": [2, 3]},
                  {"name": "ArmL", "translation": [0.4, SHOULDER, 0]}, {"name": "ArmR", "translation": [-0.4, SHOULDER, 0]},
                  {"name": "Body", "mesh": 0, "skin": 0}],
        "skins": [{"joints": [1, 2, 3], "skeleton": 1, "inverseBindMatrices": ibm}],
        "meshes": [{"name": "figure", "primitives": prims}],
        "materials": [
            {"name": "cloth", "pbrMetallicRoughness": {"baseColorFactor": [0.2, 0.35, 0.85, 1]}},
            {"name": "skin", "pbrMetallicRoughness": {"baseColorFactor": [0.95, 0.72, 0.55, 1]}},
        ],
        "animations": animations,
        "accessors": accessors,
        "bufferViews": views,
        "buffers": [{"byteLength": len(blob),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(blob)).decode()}],
    }


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    for name, model in (("crate.gltf", crate), ("soldier.gltf", soldier), ("figure.gltf", figure)):
        with open(os.path.join(out, name), "w") as f:
            json.dump(model(), f, indent=1)
            f.write("\n")
