// #version and variant #defines are prepended by the renderer.
in vec2 vTexCoord;

uniform sampler2D uTexture;
#ifdef TILED
// The part of the picture this tile's texture holds, and where its texels
// (with their border) lie in picture coordinates.
uniform vec4 uTileRect;    // u0, v0, u1, v1: the fragments this tile draws
uniform vec4 uTexWindow;   // u, v of the texture's first texel edge; picture size / texture size
#endif
#ifdef CROPPED
// The picture covers only part of the sphere; the rest is black.
in vec2 vPicture, vPictureNext;
uniform float uShift;  // u below this takes the picture coordinates a turn further east
uniform vec4 uPart;    // s0, t0, s1, t1: the part of the picture drawn, where the sphere shows it
#ifdef INNER_EDGES
uniform vec4 uInner;   // 1 for each edge of the part that meets more of the picture
uniform vec2 uTexels;  // the picture's size
#endif
#ifdef TILED
uniform float uWrap;   // 1 when the part goes all the way round from a heading other than the seam's
#endif
#endif

out vec4 fragColor;

#ifdef CROPPED
void main() {
  // The shift's step lies in the black outside the area, so the picture
  // coordinates stay continuous wherever they are drawn and the implicit
  // derivatives choose the mip level as they do for the full sphere.
  vec2 picture = vTexCoord.x < uShift ? vPictureNext : vPicture;
  bool inside = all(greaterThanEqual(picture, uPart.xy)) && all(lessThanEqual(picture, uPart.zw));
  // Where the part meets another part (a stereo movie's other eye), stay
  // clear of it by the sample's footprint on the coarser mip level: half
  // its texel for the filter and a whole one, as that texel can straddle
  // the edge (tiles and sizes that are no power of two).
#ifdef INNER_EDGES
  vec2 dx = dFdx(picture) * uTexels, dy = dFdy(picture) * uTexels;
  float footprint = max(0.5, 3.0 * sqrt(max(dot(dx, dx), dot(dy, dy))));
  vec2 margin = min(vec2(footprint) / uTexels, (uPart.zw - uPart.xy) * 0.5);
  picture = clamp(picture, uPart.xy + margin * uInner.xy, uPart.zw - margin * uInner.zw);
#endif
#ifdef TILED
  // Tiles do not repeat: the picture's own seam has to be made where it
  // lies off the sphere's. (There quads across it take the coarsest level:
  // a rare case, a whole turn cropped from another heading, and too big for
  // one texture.)
  if (uWrap > 0.5 && picture.x < 0.0) picture.x += 1.0;
  vec2 uv = (picture - uTexWindow.xy) * uTexWindow.zw;
#else
  vec2 uv = picture;  // one texture repeats around when the part goes all the way round
#endif
  // Sample before discarding: derivatives must come from uniform control flow.
  vec4 color = texture(uTexture, uv);
#ifdef TILED
  // Every tile paints the black outside alike; inside, the one that holds the texel.
  if (inside && (picture.x < uTileRect.x || picture.x >= uTileRect.z || picture.y < uTileRect.y ||
                 picture.y >= uTileRect.w))
    discard;
#endif
  fragColor = inside ? vec4(color.rgb * color.a, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
#else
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
#endif
