// What Blit draws with when it is given no material: a plain copy.
#shader Hidden/Blit
#property _MainTex texture white
#pass
#zwrite off
#ztest always
#cull off
#vertex
out vec2 uv;
void main() {
  uv = vm_UV;
  gl_Position = vm_ObjectToClip(vm_Vertex);
}
#fragment
uniform sampler2D _MainTex;
in vec2 uv;
void main() { vm_FragColor = texture(_MainTex, uv); }
