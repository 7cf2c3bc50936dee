// stb_image's decode alone of one file, as the peer of `orbel --convert`:
// prints the fastest of N decodes in milliseconds. Built by psd_convert.sh.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PSD
#include "stb_image.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: stb_decode FILE RUNS\n");
    return 2;
  }
  double best = 1e300;
  for (int i = 0; i < atoi(argv[2]); ++i) {
    int w, h, n;
    const double start = Now();
    stbi_uc* pixels = stbi_load(argv[1], &w, &h, &n, 4);
    const double took = Now() - start;
    if (!pixels) {
      fprintf(stderr, "stb_image: %s\n", stbi_failure_reason());
      return 1;
    }
    stbi_image_free(pixels);
    if (took < best) best = took;
  }
  printf("%.1f\n", best);
  return 0;
}
