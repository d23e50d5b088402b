// Baked vertex animation: the pose of each vertex comes from _AnimTex (a VertexAnimTexture:
// row f positions, row frames + f normals, one texel per vertex) at the clip time of the
// current range, mixed with the old range's pose by _Blend. At scene time T a range shows
// clip time T * (1 - _Speed) + offset, wrapped into [start, end]. Units of one model share the
// material; the eight range values come from each renderer's property block.
#shader Custom/Unit
#property _Color color 1 1 1 1
#property _MainTex texture white
#property _AnimTex texture black
#property _AnimFps float 30
#property _AnimStart float 0
#property _AnimEnd float 0
#property _AnimOff float 0
#property _Speed float 0
#property _OldAnimStart float 0
#property _OldAnimEnd float 0
#property _OldAnimOff float 0
#property _Blend float 1
#tag RenderType Opaque
#pass
#vertex
uniform sampler2D _AnimTex;
uniform float _AnimFps;
uniform float _AnimStart, _AnimEnd, _AnimOff, _Speed;
uniform float _OldAnimStart, _OldAnimEnd, _OldAnimOff;
uniform float _Blend;
uniform float _SceneTime;  // set by the engine: seconds since the scene finished loading
out vec3 worldNormal;
out vec3 worldPos;
out vec2 uv;
out vec4 tint;

float axisTime(float start, float end, float off) {
  float len = end - start;
  float t = _SceneTime * (1.0 - _Speed) + off;
  return len > 0.0 ? start + (t - len * floor(t / len)) : start;
}

void pose(float axis, int frames, out vec3 p, out vec3 n) {
  float f = clamp(axis * _AnimFps, 0.0, float(frames - 1));
  int f0 = int(floor(f));
  int f1 = min(f0 + 1, frames - 1);
  float k = f - float(f0);
  p = mix(texelFetch(_AnimTex, ivec2(gl_VertexID, f0), 0).xyz, texelFetch(_AnimTex, ivec2(gl_VertexID, f1), 0).xyz, k);
  n = mix(texelFetch(_AnimTex, ivec2(gl_VertexID, frames + f0), 0).xyz,
          texelFetch(_AnimTex, ivec2(gl_VertexID, frames + f1), 0).xyz, k);
}

void main() {
  ivec2 size = textureSize(_AnimTex, 0);
  int frames = size.y / 2;
  vec3 p = vm_Vertex, n = vm_Normal;
  if (frames >= 1 && gl_VertexID < size.x) {
    pose(axisTime(_AnimStart, _AnimEnd, _AnimOff), frames, p, n);
    if (_Blend < 1.0) {
      vec3 op, on;
      pose(axisTime(_OldAnimStart, _OldAnimEnd, _OldAnimOff), frames, op, on);
      float w = clamp(_Blend, 0.0, 1.0);
      p = mix(op, p, w);
      n = mix(on, n, w);
    }
  }
  vec4 world = vm_ObjectToWorld * vec4(p, 1.0);
  worldPos = world.xyz;
  worldNormal = mat3(vm_ObjectToWorld) * n;
  uv = vm_UV;
  tint = vm_Color;
  gl_Position = vm_MatrixVP * world;
}
#fragment
uniform vec4 _Color;
uniform sampler2D _MainTex;
in vec3 worldNormal;
in vec3 worldPos;
in vec2 uv;
in vec4 tint;
void main() {
  vec3 n = normalize(worldNormal);
  vec3 light = vm_AmbientColor.rgb + vm_LightColor.rgb * max(dot(n, normalize(vm_LightDir.xyz)), 0.0);
  light += vm_LocalLights(n, worldPos);
  vec4 albedo = texture(_MainTex, uv) * _Color * tint;
  vm_FragColor = vec4(albedo.rgb * light, albedo.a);
}
