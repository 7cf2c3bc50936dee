#pragma once
// One walk of a folder tree that collects the files a caller wants.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Every file at any depth below AFolder whose name AWanted accepts, each as
// AFolder (with a '/' added when it lacks one) followed by its path relative to it,
// in no particular order. A file is a regular file or a symbolic link to one;
// folders are never yielded, whatever their names, and symbolic links to
// folders are not followed (no loops). Hidden files count.
//
// Throws std::filesystem::filesystem_error when AFolder itself cannot be
// opened or read. A subfolder that cannot be read is skipped with what lies
// below it: one unreadable corner must not hide the rest of the tree.
std::vector<std::string> FindFiles(const std::string& AFolder,
                                   const std::function<bool(std::string_view AName)>& AWanted);
