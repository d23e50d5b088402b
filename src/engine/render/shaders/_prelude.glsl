// Put before every stage of every shader. The engine sets the vm_ uniforms; the vertex
// streams arrive as vm_Vertex, vm_Normal, vm_UV and vm_Color (white when a mesh has none).
#version 330 core
uniform mat4 vm_ObjectToWorld;
uniform mat4 vm_MatrixV;
uniform mat4 vm_MatrixP;
uniform mat4 vm_MatrixVP;
uniform vec4 vm_CameraPos;         // world position of the camera
uniform vec4 vm_ProjectionParams;  // near, far, 1 / far, 0
uniform vec4 vm_LightDir;          // towards the main directional light (world)
uniform vec4 vm_LightColor;        // its colour times its intensity
uniform vec4 vm_AmbientColor;
uniform vec4 vm_PointLightPos[4];   // xyz, range
uniform vec4 vm_PointLightColor[4]; // colour times intensity; zero when unused
uniform vec4 vm_SpotLightDir[4];    // a spot light's direction (xyz) and cos of half its cone; w -2: a point light
uniform sampler2D vm_Lightmap;     // the renderer's light map
uniform vec4 vm_LightmapST;        // its scale (xy) and offset (zw)
uniform float vm_LightmapMode;     // 0: none, 1: from vm_UV, 2: from vm_UV2
#vertex
#ifdef VM_SKINNED
// The skinned variant of a shader (drawn by a SkinnedMeshRenderer): vm_Vertex and vm_Normal
// are the vertex after its bones moved it, in the renderer's object space, before the
// shader's own main runs. vm_Bones holds rows 0-2 of each bone's mesh-to-object matrix.
in vec3 vm_VertexIn;
in vec3 vm_NormalIn;
in vec4 vm_BoneIndex;
in vec4 vm_BoneWeight;
uniform vec4 vm_Bones[VM_MAX_BONES * 3];
vec3 vm_Vertex;
vec3 vm_Normal;
void vm_Skin() {
  float total = vm_BoneWeight.x + vm_BoneWeight.y + vm_BoneWeight.z + vm_BoneWeight.w;
  vm_Vertex = vm_VertexIn;
  vm_Normal = vm_NormalIn;
  if (total <= 0.0) return;
  vec4 p = vec4(vm_VertexIn, 1.0), n = vec4(vm_NormalIn, 0.0);
  vec3 sp = vec3(0.0), sn = vec3(0.0);
  for (int k = 0; k < 4; ++k) {
    float w = vm_BoneWeight[k];
    if (w <= 0.0) continue;
    int b = clamp(int(vm_BoneIndex[k] + 0.5), 0, VM_MAX_BONES - 1) * 3;
    sp += w * vec3(dot(vm_Bones[b], p), dot(vm_Bones[b + 1], p), dot(vm_Bones[b + 2], p));
    sn += w * vec3(dot(vm_Bones[b], n), dot(vm_Bones[b + 1], n), dot(vm_Bones[b + 2], n));
  }
  vm_Vertex = sp / total;
  vm_Normal = sn;
}
#define main vm_ShaderMain
#else
in vec3 vm_Vertex;
in vec3 vm_Normal;
#endif
in vec2 vm_UV;
in vec4 vm_Color;
in vec2 vm_UV2;  // light-map coordinates (zero when a mesh has none)
vec4 vm_ObjectToClip(vec3 p) { return vm_MatrixVP * (vm_ObjectToWorld * vec4(p, 1.0)); }
#fragment
out vec4 vm_FragColor;
// What the point and spot lights add at a world position with normal n: a fall-off to their
// range, and for a spot light a soft edge over the outer fifth of its cone.
vec3 vm_LocalLights(vec3 n, vec3 worldPos) {
  vec3 light = vec3(0.0);
  for (int i = 0; i < 4; ++i) {
    vec3 d = vm_PointLightPos[i].xyz - worldPos;
    float range = max(vm_PointLightPos[i].w, 1e-4);
    float fall = clamp(1.0 - length(d) / range, 0.0, 1.0);
    vec3 l = normalize(d);
    float edge = vm_SpotLightDir[i].w;
    float cone = edge < -1.0 ? 1.0 : smoothstep(edge, mix(edge, 1.0, 0.2), dot(-l, vm_SpotLightDir[i].xyz));
    light += vm_PointLightColor[i].rgb * max(dot(n, l), 0.0) * fall * fall * cone;
  }
  return light;
}
