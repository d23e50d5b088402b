// Two-pass Gaussian blur over five taps: pass 0 horizontal, pass 1 vertical; "_BlurSize"
// spaces the taps in texels of the source.
#shader Hidden/Blur
#property _MainTex texture white
#property _BlurSize float 1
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
uniform vec4 _MainTex_TexelSize;
uniform float _BlurSize;
in vec2 uv;
void main() {
  vec2 step = vec2(_MainTex_TexelSize.x * _BlurSize, 0.0);
  vm_FragColor = texture(_MainTex, uv) * 0.4026 + (texture(_MainTex, uv + step) + texture(_MainTex, uv - step)) * 0.2442 +
                 (texture(_MainTex, uv + 2.0 * step) + texture(_MainTex, uv - 2.0 * step)) * 0.0545;
}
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
uniform vec4 _MainTex_TexelSize;
uniform float _BlurSize;
in vec2 uv;
void main() {
  vec2 step = vec2(0.0, _MainTex_TexelSize.y * _BlurSize);
  vm_FragColor = texture(_MainTex, uv) * 0.4026 + (texture(_MainTex, uv + step) + texture(_MainTex, uv - step)) * 0.2442 +
                 (texture(_MainTex, uv + 2.0 * step) + texture(_MainTex, uv - 2.0 * step)) * 0.0545;
}
