// Encodes the depth in front of the camera over its far plane (0..1) into the four 8-bit
// channels; only opaque objects write depth.
#shader vemto/DeapthTextureShader
#subshader
#tag RenderType Opaque
#pass
#vertex
out float depth01;
void main() {
  vec4 view = vm_MatrixV * (vm_ObjectToWorld * vec4(vm_Vertex, 1.0));
  depth01 = view.z * vm_ProjectionParams.z;
  gl_Position = vm_MatrixP * view;
}
#fragment
in float depth01;
vec4 encodeFloatRGBA(float v) {
  vec4 enc = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * v);
  return enc - enc.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
}
void main() { vm_FragColor = encodeFloatRGBA(clamp(depth01, 0.0, 0.99999)); }
