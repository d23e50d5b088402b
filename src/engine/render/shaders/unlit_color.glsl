#shader Unlit/Color
#property _Color color 1 1 1 1
#tag RenderType Opaque
#pass
#vertex
void main() { gl_Position = vm_ObjectToClip(vm_Vertex); }
#fragment
uniform vec4 _Color;
void main() { vm_FragColor = _Color; }
