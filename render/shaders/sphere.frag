// #version and variant #defines are prepended by the renderer.
uniform sampler2D uTexture;
#ifdef RAY
// Every pixel finds its ray (see uLens.h): the blend of the projections
// gives its angle off the view's axis, the turn its direction, and where it
// meets the sphere the picture coordinates the mesh would carry there.
uniform mat3 uTurn;    // the camera's right, down, forward in the sphere data's frame
uniform vec3 uEye;     // the camera in that frame; the sphere's radius is 1
uniform vec2 uCentre;  // the window's centre in framebuffer pixels
uniform vec4 uWeight;  // of the camera, rectilinear, stereographic, fisheye
uniform vec4 uFocal;   // their f in pixels
#ifdef CROPPED
uniform vec4 uPlace;   // as the mesh's vertex shader has it
#endif
const float kPi = 3.14159265358979;

vec2 gTexCoord;          // u, v on the sphere, as the mesh's texture coordinates
vec2 gTexDx, gTexDy;     // and their steps to the next pixel across and down
bool gHit;               // the ray meets the sphere in front of the camera

void FindRay() {
  vec2 xy = vec2(gl_FragCoord.x - uCentre.x, uCentre.y - gl_FragCoord.y);
  float r = length(xy);
  vec4 s = r / uFocal;
  float theta = dot(uWeight, vec4(atan(s.x), atan(s.y), 2.0 * atan(0.5 * s.z), s.w));
  vec2 across = r > 0.0 ? xy / r : vec2(0.0);
  vec3 ray = uTurn * vec3(sin(theta) * across, cos(theta));
  // The far crossing: from outside the sphere the camera sees its inside, as the culled mesh shows it.
  float b = dot(uEye, ray), c = dot(uEye, uEye) - 1.0;
  float d = b * b - c;
  float t = -b + sqrt(max(d, 0.0));
  vec3 p = normalize(uEye + t * ray);
  gHit = d >= 0.0 && t > 0.0 && theta <= kPi;
  // The mesh's vertex at (sin a sin l, cos a, sin a cos l) carries u = 1 - l / 2pi, v = a / pi.
  float across2 = max(dot(p.xz, p.xz), 1e-12);
  gTexCoord = vec2(fract(1.0 - atan(p.x, p.z) / (2.0 * kPi)), atan(sqrt(across2), p.y) / kPi);
  // The steps come from the direction, which has no seam: u's jump at the
  // meridian never chooses a coarse mip level.
  vec3 px = dFdx(p), py = dFdy(p);
  float rho = sqrt(across2);
  gTexDx = vec2((p.x * px.z - p.z * px.x) / (2.0 * kPi * across2), -px.y / (kPi * rho));
  gTexDy = vec2((p.x * py.z - p.z * py.x) / (2.0 * kPi * across2), -py.y / (kPi * rho));
  // Near a pole a pixel spans many texels of a row, all of nearly the same
  // place: the sampler, which takes the level from the longer step, would
  // blur the rows into each other. u's step (in turns) stays within v's (in
  // half turns): the footprint at most twice as long across as down.
  float uLimit = max(abs(gTexDx.y), abs(gTexDy.y)) + 1e-7;
  gTexDx.x = clamp(gTexDx.x, -uLimit, uLimit);
  gTexDy.x = clamp(gTexDy.x, -uLimit, uLimit);
}
#define TEX_COORD gTexCoord
// scale: the picture coordinates' steps per step of u, v
#define SAMPLE(uv, scale) textureGrad(uTexture, uv, gTexDx * (scale), gTexDy * (scale))
#define HIT gHit
#else
in vec2 vTexCoord;
#define TEX_COORD vTexCoord
#define SAMPLE(uv, scale) texture(uTexture, uv)
#define HIT true
#endif
#ifdef TILED
// The part of the picture this tile's texture holds, and where its texels
// (with their border) lie in picture coordinates.
uniform vec4 uTileRect;    // u0, v0, u1, v1: the fragments this tile draws
uniform vec4 uTexWindow;   // u, v of the texture's first texel edge; picture size / texture size
#endif
#ifdef CROPPED
// The picture covers only part of the sphere; the rest is black.
#ifndef RAY
in vec2 vPicture, vPictureNext;
#endif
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
#ifdef RAY
  FindRay();
  vec2 vPicture = uPlace.xy + gTexCoord * uPlace.zw;
  vec2 vPictureNext = vec2(vPicture.x + uPlace.z, vPicture.y);
#endif
  // The shift's step lies in the black outside the area, so the picture
  // coordinates stay continuous wherever they are drawn and the implicit
  // derivatives choose the mip level as they do for the full sphere.
  vec2 picture = TEX_COORD.x < uShift ? vPictureNext : vPicture;
  bool inside = all(greaterThanEqual(picture, uPart.xy)) && all(lessThanEqual(picture, uPart.zw));
  // Where the part meets another part (a stereo movie's other eye), stay
  // clear of it by the sample's footprint on the coarser mip level: half
  // its texel for the filter and a whole one, as that texel can straddle
  // the edge (tiles and sizes that are no power of two).
#ifdef INNER_EDGES
#ifdef RAY
  vec2 dx = gTexDx * uPlace.zw * uTexels, dy = gTexDy * uPlace.zw * uTexels;
#else
  vec2 dx = dFdx(picture) * uTexels, dy = dFdy(picture) * uTexels;
#endif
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
  vec4 color = SAMPLE(uv, uPlace.zw * uTexWindow.zw);
#else
  vec2 uv = picture;  // one texture repeats around when the part goes all the way round
  vec4 color = SAMPLE(uv, uPlace.zw);
#endif
  // Sampled before discarding: derivatives must come from uniform control flow.
#ifdef TILED
  // Every tile paints the black outside alike; inside, the one that holds the texel.
  if (inside && (picture.x < uTileRect.x || picture.x >= uTileRect.z || picture.y < uTileRect.y ||
                 picture.y >= uTileRect.w))
    discard;
#endif
  fragColor = inside && HIT ? vec4(color.rgb * color.a, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
#else
void main() {
#ifdef RAY
  FindRay();
#endif
#ifdef TILED
  vec2 uv = (TEX_COORD - uTexWindow.xy) * uTexWindow.zw;
  vec4 color = SAMPLE(uv, uTexWindow.zw);
#else
  vec2 uv = TEX_COORD;
  vec4 color = SAMPLE(uv, vec2(1.0));
#endif
  // Sampled before discarding: derivatives must come from uniform control flow.
#ifdef TILED
  if (TEX_COORD.x < uTileRect.x || TEX_COORD.x >= uTileRect.z || TEX_COORD.y < uTileRect.y ||
      TEX_COORD.y >= uTileRect.w)
    discard;
#endif
  fragColor = HIT ? vec4(color.rgb * color.a, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);  // over the black background
}
#endif
