// What draws when a shader name finds nothing or a program does not build: loud magenta.
#shader Hidden/InternalErrorShader
#tag RenderType Opaque
#pass
#cull off
#vertex
void main() { gl_Position = vm_ObjectToClip(vm_Vertex); }
#fragment
void main() { vm_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }
