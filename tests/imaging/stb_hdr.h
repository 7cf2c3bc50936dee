#pragma once
// stb_image's reading of a Radiance file, for comparison in the tests: R, G,
// B floats, rows top first. Null when stb refuses the file.

#ifdef __cplusplus
extern "C" {
#endif

float* StbHdrLoad(const unsigned char* data, int size, int* width, int* height);
void StbHdrFree(void* pixels);

#ifdef __cplusplus
}
#endif
