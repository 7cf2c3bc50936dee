#include "uFileList.h"

#include "uFolderSearch.h"
#include "uNaturalOrder.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace {

// What each ExtList entry opens as.
constexpr std::array<TExtType, ExtList.size()> kExtTypes = {
    TExtType::Picture, TExtType::Picture, TExtType::Picture, TExtType::Picture,
    TExtType::Picture, TExtType::Picture, TExtType::Movie};

// One choice of the open dialog's filter: a name and its extensions.
struct TFilterChoice {
  std::string_view Name;
  std::vector<std::string_view> Exts;
};

// The typed choices in ExtList's order; an empty name joins the choice before.
std::vector<TFilterChoice> FilterChoices() {
  std::vector<TFilterChoice> choices;
  for (std::size_t i = 0; i < ExtList.size(); ++i) {
    if (ExtNames[i].empty() && !choices.empty())
      choices.back().Exts.push_back(ExtList[i]);
    else
      choices.push_back({ExtNames[i], {ExtList[i]}});
  }
  return choices;
}

// "*.a", "*.b" joined by separator.
template <typename Exts>
std::string Patterns(const Exts& exts, char separator) {
  std::string text;
  for (const std::string_view ext : exts) {
    if (!text.empty()) text += separator;
    text += '*';
    text += ext;
  }
  return text;
}

}  // namespace

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

std::string_view ExtractFileExt(std::string_view AFileName) {
  const std::size_t at = AFileName.find_last_of("./");
  if (at == std::string_view::npos || AFileName[at] != '.') return {};
  return AFileName.substr(at);
}

TExtType GetExtType(std::string_view AFileName) {
  const std::string_view ext = ExtractFileExt(AFileName);
  for (std::size_t i = 0; i < ExtList.size(); ++i) {
    if (EqualsIgnoringAsciiCase(ext, ExtList[i])) return kExtTypes[i];
  }
  return TExtType::NotSupport;
}

std::string GetFileMask() { return Patterns(ExtList, ';') + ';'; }

// "All Files" takes the mask, which also serves as the dialog's file name.
std::string GetFileFilter() {
  std::string filter = "All Files|" + GetFileMask();
  for (const TFilterChoice& choice : FilterChoices()) {
    filter += '|';
    filter += choice.Name;
    filter += '|';
    filter += Patterns(choice.Exts, ';');
  }
  return filter;
}

std::vector<std::string> GetFileFilters() {
  std::vector<std::string> filters{"All Files (" + Patterns(ExtList, ' ') + ")"};
  for (const TFilterChoice& choice : FilterChoices())
    filters.push_back(std::string(choice.Name) + " (" + Patterns(choice.Exts, ' ') + ")");
  return filters;
}

std::string ExtractFileName(std::string_view AFileName) {
  const std::size_t slash = AFileName.rfind('/');
  return std::string(slash == std::string_view::npos ? AFileName : AFileName.substr(slash + 1));
}

std::string ExtractFilePath(std::string_view AFileName) {
  const std::size_t slash = AFileName.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : AFileName.substr(0, slash + 1));
}

void TFileList::MakeFileList(const std::string& AFileName) {
  FFiles.clear();
  FFileIndex = -1;
  const std::string folder = ExtractFilePath(AFileName);
  if (folder.empty())
    throw std::filesystem::filesystem_error("no folder in the file name", std::filesystem::path(AFileName),
                                            std::make_error_code(std::errc::invalid_argument));

  FFiles = FindFiles(folder, [](std::string_view name) { return GetExtType(name) != TExtType::NotSupport; });

  // Every entry starts with the folder, which ends with '/', so comparing
  // the rest gives the same order at less cost.
  const std::size_t skip = folder.size();
  std::sort(FFiles.begin(), FFiles.end(), [skip](const std::string& a, const std::string& b) {
    return CompareNatural(std::string_view(a).substr(skip), std::string_view(b).substr(skip)) < 0;
  });

  // On a case-sensitive file system a.jpg and A.jpg may both exist: the file
  // itself wins; the case-insensitive match is for a name written otherwise.
  const auto exact = std::find(FFiles.begin(), FFiles.end(), AFileName);
  if (exact != FFiles.end()) {
    FFileIndex = static_cast<int32_t>(exact - FFiles.begin());
    return;
  }
  for (std::size_t i = 0; i < FFiles.size(); ++i) {
    if (EqualsIgnoringAsciiCase(FFiles[i], AFileName)) FFileIndex = static_cast<int32_t>(i);
  }
}

std::string TFileList::GetNextFile() {
  if (!CanStepFileList()) return {};
  if (++FFileIndex >= static_cast<int32_t>(FFiles.size())) FFileIndex = 0;
  return FFiles[static_cast<std::size_t>(FFileIndex)];
}

std::string TFileList::GetBackFile() {
  if (!CanStepFileList()) return {};
  if (--FFileIndex < 0) FFileIndex = static_cast<int32_t>(FFiles.size()) - 1;
  return FFiles[static_cast<std::size_t>(FFileIndex)];
}

TFileList& ProgramFileList() {
  static TFileList list;
  return list;
}

void MakeFileList(const std::string& AFileName) { ProgramFileList().MakeFileList(AFileName); }
bool CanStepFileList() { return ProgramFileList().CanStepFileList(); }
std::string GetNextFile() { return ProgramFileList().GetNextFile(); }
std::string GetBackFile() { return ProgramFileList().GetBackFile(); }

int CompareFileList(const std::vector<std::string>& List, int Index1, int Index2) {
  return CompareNatural(List.at(static_cast<std::size_t>(Index1)), List.at(static_cast<std::size_t>(Index2)));
}
