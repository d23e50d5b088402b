#shader Particles/Unlit
#property _MainTex texture white
#property _TintColor color 1 1 1 1
#tag RenderType Transparent
#queue 3000
#pass
#zwrite off
#cull off
#blend alpha
#vertex
out vec2 uv;
out vec4 tint;
void main() {
  uv = vm_UV;
  tint = vm_Color;
  gl_Position = vm_ObjectToClip(vm_Vertex);
}
#fragment
uniform sampler2D _MainTex;
uniform vec4 _TintColor;
in vec2 uv;
in vec4 tint;
void main() { vm_FragColor = texture(_MainTex, uv) * tint * _TintColor; }
