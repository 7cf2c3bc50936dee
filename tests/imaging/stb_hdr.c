// stb_image as the independent reader of the HDR tests. Everything
// of stb stays static to this file, so another copy elsewhere in the same
// program cannot clash with it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_HDR
#include "stb_image.h"

#include "stb_hdr.h"

float* StbHdrLoad(const unsigned char* data, int size, int* width, int* height) {
  int channels = 0;
  return stbi_loadf_from_memory(data, size, width, height, &channels, 3);
}

void StbHdrFree(void* pixels) { stbi_image_free(pixels); }
