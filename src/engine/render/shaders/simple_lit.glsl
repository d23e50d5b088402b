#shader Simple/Lit
#property _Color color 1 1 1 1
#property _MainTex texture white
#tag RenderType Opaque
#pass
#vertex
out vec3 worldNormal;
out vec3 worldPos;
out vec2 uv;
out vec2 lightmapUV;
void main() {
  vec4 world = vm_ObjectToWorld * vec4(vm_Vertex, 1.0);
  worldPos = world.xyz;
  worldNormal = mat3(vm_ObjectToWorld) * vm_Normal;
  uv = vm_UV;
  lightmapUV = (vm_LightmapMode > 1.5 ? vm_UV2 : vm_UV) * vm_LightmapST.xy + vm_LightmapST.zw;
  gl_Position = vm_MatrixVP * world;
}
#fragment
uniform vec4 _Color;
uniform sampler2D _MainTex;
in vec3 worldNormal;
in vec3 worldPos;
in vec2 uv;
in vec2 lightmapUV;
void main() {
  vec3 n = normalize(worldNormal);
  vec3 light = vm_AmbientColor.rgb + vm_LightColor.rgb * max(dot(n, normalize(vm_LightDir.xyz)), 0.0);
  for (int i = 0; i < 4; ++i) {
    vec3 d = vm_PointLightPos[i].xyz - worldPos;
    float range = max(vm_PointLightPos[i].w, 1e-4);
    float fall = clamp(1.0 - length(d) / range, 0.0, 1.0);
    light += vm_PointLightColor[i].rgb * max(dot(n, normalize(d)), 0.0) * fall * fall;
  }
  // A light-mapped renderer's light is baked: the map replaces the lights.
  if (vm_LightmapMode > 0.5) light = texture(vm_Lightmap, lightmapUV).rgb;
  vec4 albedo = texture(_MainTex, uv) * _Color;
  vm_FragColor = vec4(albedo.rgb * light, albedo.a);
}
