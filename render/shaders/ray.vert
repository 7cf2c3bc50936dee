// #version and variant #defines are prepended by the renderer.
// One triangle over the whole window: the fragments find their own rays.
void main() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  gl_Position = vec4(corner * 4.0 - 1.0, 0.0, 1.0);
}
