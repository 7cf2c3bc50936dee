// #version and variant #defines are prepended by the renderer.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;

uniform mat4 uMvp;
#ifdef CROPPED
uniform vec4 uPlace;  // the picture coordinates at u = v = 0, and their steps per u and per v
#endif

out vec2 vTexCoord;
#ifdef CROPPED
// The picture coordinates here and a turn further east: the fragments
// choose, so an area across the seam is one span.
out vec2 vPicture, vPictureNext;
#endif

void main() {
  vTexCoord = aTexCoord;
#ifdef CROPPED
  vPicture = uPlace.xy + aTexCoord * uPlace.zw;
  vPictureNext = vec2(vPicture.x + uPlace.z, vPicture.y);
#endif
  gl_Position = uMvp * vec4(aPosition, 1.0);
}
