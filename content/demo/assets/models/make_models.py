#!/usr/bin/env python3
"""Writes the demo's glTF models beside this script, or into the folder given (standard library only):
crate.gltf, a unit cube whose four side faces are one primitive with vertex colours and a
wood-brown material, and whose top and bottom are a second primitive with a lighter one;
figure.gltf, a skinned figure (a body with legs and a head, two arms on their own bones) with
two clips, "walk" (the arms swing, a "Step" event each) and "wave" (the left arm goes up and
waves, a "Wave" event). Run it again after editing; its output is checked in."""
import math
import base64, json, os, struct, sys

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
    for name, model in (("crate.gltf", crate), ("figure.gltf", figure)):
        with open(os.path.join(out, name), "w") as f:
            json.dump(model(), f, indent=1)
            f.write("\n")
