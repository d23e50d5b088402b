#shader Unlit/Line
#property _Color color 1 1 1 1
#tag RenderType Transparent
#queue 3000
#pass
#zwrite off
#cull off
#blend alpha
#vertex
out vec4 tint;
void main() {
  tint = vm_Color;
  gl_Position = vm_ObjectToClip(vm_Vertex);
}
#fragment
uniform vec4 _Color;
in vec4 tint;
void main() { vm_FragColor = tint * _Color; }
