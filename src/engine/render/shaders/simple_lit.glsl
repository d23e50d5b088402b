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
  light += vm_LocalLights(n, worldPos);
  // A light-mapped renderer's light is baked: the map replaces the lights.
  if (vm_LightmapMode > 0.5) light = texture(vm_Lightmap, lightmapUV).rgb;
  vec4 albedo = texture(_MainTex, uv) * _Color;
  vm_FragColor = vec4(albedo.rgb * light, albedo.a);
}
