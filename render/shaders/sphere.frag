// #version and variant #defines are prepended by the renderer.
in vec2 vTexCoord;

uniform sampler2D uTexture;
#ifdef TILED
// The part of the picture this tile's texture holds, and where its texels
// (with their border) lie in picture coordinates.
uniform vec4 uTileRect;    // u0, v0, u1, v1: the fragments this tile draws
uniform vec4 uTexWindow;   // u, v of the texture's first texel edge; picture size / texture size
#endif

out vec4 fragColor;

void main() {
#ifdef TILED
  vec2 uv = (vTexCoord - uTexWindow.xy) * uTexWindow.zw;
#else
  vec2 uv = vTexCoord;
#endif
  // Sample before discarding: derivatives must come from uniform control flow.
  vec4 color = texture(uTexture, uv);
#ifdef TILED
  if (vTexCoord.x < uTileRect.x || vTexCoord.x >= uTileRect.z || vTexCoord.y < uTileRect.y ||
      vTexCoord.y >= uTileRect.w)
    discard;
#endif
  fragColor = vec4(color.rgb * color.a, 1.0);  // over the black background
}
