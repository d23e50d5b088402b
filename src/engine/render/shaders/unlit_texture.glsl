#shader Unlit/Texture
#property _MainTex texture white
#property _Color color 1 1 1 1
#tag RenderType Opaque
#pass
#vertex
out vec2 uv;
void main() {
  uv = vm_UV;
  gl_Position = vm_ObjectToClip(vm_Vertex);
}
#fragment
uniform sampler2D _MainTex;
uniform vec4 _Color;
in vec2 uv;
void main() { vm_FragColor = texture(_MainTex, uv) * _Color; }
