// Liquid in a bottle: "_Volum" is (top world height, bottom world height, fill level 0..1, 0);
// fragments above bottom + (top - bottom) * level are cut away.
#shader Custom/BottleVolum
#property _Color color 0.2 0.5 1 1
#property _Volum vector 1 0 1 0
#tag RenderType Transparent
#pass
#cull off
#vertex
out float worldY;
void main() {
  worldY = (vm_ObjectToWorld * vec4(vm_Vertex, 1.0)).y;
  gl_Position = vm_ObjectToClip(vm_Vertex);
}
#fragment
uniform vec4 _Color;
uniform vec4 _Volum;
in float worldY;
void main() {
  if (worldY > mix(_Volum.y, _Volum.x, clamp(_Volum.z, 0.0, 1.0))) discard;
  vm_FragColor = _Color;
}
