// #version and variant #defines are prepended by the renderer.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;

uniform mat4 uMvp;

out vec2 vTexCoord;

void main() {
  vTexCoord = aTexCoord;
  gl_Position = uMvp * vec4(aPosition, 1.0);
}
