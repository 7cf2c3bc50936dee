#include "uFolderSearch.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Adds the wanted files of one folder to AFound and its subfolders to
// APending. False with AError set when the folder could not be read to the end.
bool ReadFolder(const std::string& AFolder, const std::function<bool(std::string_view)>& AWanted,
                std::vector<std::string>& AFound, std::vector<std::string>& APending,
                std::error_code& AError) {
  fs::directory_iterator it(AFolder, AError);
  for (; !AError && it != fs::directory_iterator(); it.increment(AError)) {
    const fs::directory_entry& entry = *it;
    // The entry's path is AFolder with the name appended, byte for byte,
    // because AFolder ends with '/'.
    const std::string& path = entry.path().native();
    const std::string_view name = std::string_view(path).substr(AFolder.size());
    // The type comes from the directory listing itself; only symbolic links
    // (and file systems that do not report types) cost a stat.
    std::error_code typeError;
    if (entry.is_symlink(typeError)) {
      if (AWanted(name) && entry.is_regular_file(typeError)) AFound.push_back(path);
    } else if (entry.is_directory(typeError)) {
      APending.push_back(path + '/');
    } else if (entry.is_regular_file(typeError) && AWanted(name)) {
      AFound.push_back(path);
    }
  }
  return !AError;
}

}  // namespace

std::vector<std::string> FindFiles(const std::string& AFolder,
                                   const std::function<bool(std::string_view)>& AWanted) {
  std::string root = AFolder;
  if (!root.empty() && root.back() != '/') root += '/';
  std::vector<std::string> found;
  std::vector<std::string> pending;
  std::error_code error;
  if (!ReadFolder(root, AWanted, found, pending, error))
    throw fs::filesystem_error("cannot read the folder", fs::path(AFolder), error);
  // Depth first with a list of paths rather than open iterators, so a deep
  // tree holds one folder open at a time.
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    ReadFolder(folder, AWanted, found, pending, error);  // unreadable: skipped
  }
  return found;
}
