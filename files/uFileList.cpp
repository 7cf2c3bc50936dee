#include "uFileList.h"

#include "uFolderSearch.h"
#include "uNaturalOrder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// One choice of the open dialog's filter: a name and its extensions.
struct TFilterChoice {
  std::string_view Name;
  std::vector<std::string_view> Exts;
};

bool Listed(const TFileFormat& format) { return format.Listing != TListing::Hidden; }

// The listed rows in table order; a row without a name joins the choice before.
std::vector<TFilterChoice> FilterChoices() {
  std::vector<TFilterChoice> choices;
  for (const TFileFormat& format : kFileFormats) {
    if (!Listed(format)) continue;
    if (format.DialogName.empty() && !choices.empty())
      choices.back().Exts.push_back(format.Ext);
    else
      choices.push_back({format.DialogName, {format.Ext}});
  }
  return choices;
}

// The core extensions (the default file name), or every listed one (the "All Files" choice).
std::vector<std::string_view> ListedExts(bool coreOnly) {
  std::vector<std::string_view> exts;
  for (const TFileFormat& format : kFileFormats)
    if (coreOnly ? format.Listing == TListing::Core : Listed(format)) exts.push_back(format.Ext);
  return exts;
}

// "*.a", "*.b" joined by separator.
std::string Patterns(const std::vector<std::string_view>& exts, char separator) {
  std::string text;
  for (const std::string_view ext : exts) {
    if (!text.empty()) text += separator;
    text += '*';
    text += ext;
  }
  return text;
}

}  // namespace

TExtType GetExtType(std::string_view AFileName) {
  const TFileFormat* format = FindFileFormat(AFileName);
  if (!format || !Listed(*format) || !format->Readable) return TExtType::NotSupport;
  return format->Kind == TFormatKind::Movie ? TExtType::Movie : TExtType::Picture;
}

std::string GetFileMask() { return Patterns(ListedExts(true), ';') + ';'; }

// "All Files" shows every kind the viewer opens, in the mask's form.
std::string GetFileFilter() {
  std::string filter = "All Files|" + Patterns(ListedExts(false), ';') + ';';
  for (const TFilterChoice& choice : FilterChoices()) {
    filter += '|';
    filter += choice.Name;
    filter += '|';
    filter += Patterns(choice.Exts, ';');
  }
  return filter;
}

std::vector<std::string> GetFileFilters() {
  std::vector<std::string> filters{"All Files (" + Patterns(ListedExts(false), ' ') + ")"};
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
