#pragma once
// Which files the viewer can show, the open dialog's filter, and the naturally
// sorted list of viewable files around the opened file with Back and Next.
// Paths are UTF-8 with '/' as the delimiter. Main thread only; no locking.

#include "uFileFormats.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TExtType : uint8_t { NotSupport = 0, Picture = 1, Movie = 2 };

// The kind of a file from its name alone (the file is not opened): the listed
// rows of the format table. Only ASCII letters fold; nothing is trimmed.
TExtType GetExtType(std::string_view AFileName);

// The open dialog's default file name, the seven core extensions: "*.jpg;*.jpeg;...;*.mp4;".
std::string GetFileMask();
// The "|"-separated filter text: "All Files|*.jpg;...;*.webm;|JPEG File|*.jpg;*.jpeg|...";
// "All Files" lists every viewable extension, the choices of the added
// formats come after the core ones.
std::string GetFileFilter();
// The same choices in Qt's form, in the same order:
// "All Files (*.jpg *.jpeg ... *.mp4 *.tif ... *.webm)", "JPEG File (*.jpg *.jpeg)", ...
std::vector<std::string> GetFileFilters();

// The part after the last '/' (the whole name when there is none).
std::string ExtractFileName(std::string_view AFileName);
// The part up to and including the last '/' (empty when there is none).
std::string ExtractFilePath(std::string_view AFileName);

// The folder list and its position. The main window owns one; the tests
// make their own.
class TFileList {
 public:
  // Rebuilds the list from the folder tree of AFileName and sets the position
  // to that file: the exact entry, else the last entry equal without regard to
  // ASCII case, else -1. Throws std::filesystem::filesystem_error when
  // AFileName has no folder part or its own folder cannot be read; the list is
  // then empty and the position -1. Unreadable subfolders are skipped.
  void MakeFileList(const std::string& AFileName);

  // Two or more entries.
  bool CanStepFileList() const { return FFiles.size() > 1; }
  // Step with wrap-around and return the new entry; "" (position untouched)
  // when the list cannot be stepped.
  std::string GetNextFile();
  std::string GetBackFile();

  const std::vector<std::string>& Files() const { return FFiles; }
  int32_t FileIndex() const { return FFileIndex; }

 private:
  std::vector<std::string> FFiles;
  int32_t FFileIndex = 0;  // -1: the file on screen is not in the list
};

// A unit-level list behind the free functions below, created empty at
// start. The window does not use it: it steps its own TFileList.
TFileList& ProgramFileList();

void MakeFileList(const std::string& AFileName);
bool CanStepFileList();
std::string GetNextFile();
std::string GetBackFile();

// The order of the list: CompareNatural of entries Index1 and Index2.
int CompareFileList(const std::vector<std::string>& List, int Index1, int Index2);
