// stb_image's decode of one file, alone, as the peer of a whole
// `orbel --convert`: HDR to floats, anything else to 8-bit RGBA.
#include "stb_image.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  int w = 0, h = 0, n = 0;
  const size_t length = strlen(argv[1]);
  const int hdr = length > 4 && strcmp(argv[1] + length - 4, ".hdr") == 0;
  void* pixels = hdr ? (void*)stbi_loadf(argv[1], &w, &h, &n, 3) : (void*)stbi_load(argv[1], &w, &h, &n, 4);
  if (!pixels) {
    fprintf(stderr, "stb_image: %s\n", stbi_failure_reason());
    return 1;
  }
  stbi_image_free(pixels);
  return 0;
}
