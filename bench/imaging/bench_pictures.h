#pragma once
// Synthetic benchmark pictures: a smooth gradient plus noise, so that the
// run-length forms find runs where real panoramas have them.

#include <QString>

#include <string>

struct TBenchFiles {
  std::string Dir;
  std::string Hdr, Psd, Tga, Jpeg;
  bool Keep = false;
};

// Writes the four files into a fresh temporary folder, or into keepDir
// (reused by later runs, never removed) when it is given.
TBenchFiles MakeBenchFiles(int width, int height, const char* keepDir);
void RemoveBenchFiles(const TBenchFiles& files);
