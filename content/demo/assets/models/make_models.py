#!/usr/bin/env python3
"""Writes the demo's glTF models beside this script, or into the folder given (standard library only):
crate.gltf, a unit cube whose four side faces are one primitive with vertex colours and a
wood-brown material, and whose top and bottom are a second primitive with a lighter one.
Run it again after editing; its output is checked in."""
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


if __name__ == "__main__":
    with open(os.path.join(sys.argv[1] if len(sys.argv) > 1 else HERE, "crate.gltf"), "w") as f:
        json.dump(crate(), f, indent=1)
        f.write("\n")
