/*
 * Exercises TFileList and the free functions on a real folder tree. Each test makes files with
 * Touch under TempTree's fresh Root, calls MakeFileList on one opened path, then checks the listed
 * paths, the starting FileIndex and what GetNextFile and GetBackFile return. The expectations pin
 * the list's rules: viewable extensions only, the whole tree in natural order, file links kept and
 * folder links not followed, the position found by exact then case-folded name, and stepping that
 * wraps. A filesystem_error comes only when the opened file's own folder cannot be read. AsNobody
 * gives up root so that the permission test can bind.
 */
#include "uFileList.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh folder under the temporary directory, removed with its contents.
class TempTree : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing six X's in place, so the pattern string itself becomes the
    // path of the created folder; its data() is writable since C++17.
    std::string pattern = (fs::temp_directory_path() / "orbel-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The trailing slash lets Touch and Paths join names by plain concatenation.
    Root = pattern + '/';
  }
  void TearDown() override {
    std::error_code ignored;
    // A folder with no rights would make remove_all fail, so owner rights are added back first;
    // errors are ignored so TearDown itself never throws.
    fs::permissions(Root, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& sub : Locked) fs::permissions(sub, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(Root, ignored);
  }

  // Creates an empty file (and its folders) at Root + relative.
  std::string Touch(const std::string& relative) {
    const std::string path = Root + relative;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path).put('x');
    return path;
  }
  // Builds the absolute strings the list is compared against, in the order given.
  std::vector<std::string> Paths(const std::vector<std::string>& relatives) const {
    std::vector<std::string> paths;
    for (const auto& r : relatives) paths.push_back(Root + r);
    return paths;
  }

  std::string Root;  // ends with '/'
  // Folders a test stripped of all rights, which TearDown reopens before removal.
  std::vector<std::string> Locked;
};

// Runs as the unprivileged user while alive, so that permissions bind even
// when the tests run as root. Ok() is false where that is not possible.
class AsNobody {
 public:
  // FOk holds when the process is not root, since there is nothing to drop, or when seteuid
  // succeeds. Only the effective id changes, so the destructor can take root back.
  AsNobody() : FWasRoot(geteuid() == 0) { FOk = !FWasRoot || seteuid(65534) == 0; }
  ~AsNobody() {
    // Root is restored only if it was actually dropped; aborting keeps later tests from running
    // under the wrong identity.
    if (FWasRoot && FOk && seteuid(0) != 0) std::abort();  // must not go on without root
  }
  // A copy would restore root a second time.
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;
  bool Ok() const { return FOk; }

 private:
  bool FWasRoot;
  bool FOk;
};

// Probes readability by opening the folder as the current effective user, closing it at once.
bool CanOpenFolder(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir) closedir(dir);
  return dir != nullptr;
}

}  // namespace

// The list comes from b.PNG: extension case is ignored, notes.txt is left out, and the position is
// 1. The stored list is then stepped although the folder changed, so c.mp4 is still returned after
// its removal and b2.jpg never appears.
TEST_F(TempTree, FlatFolderListsViewableFilesAndStepsWithWrap) {
  Touch("a.jpg");
  const std::string opened = Touch("b.PNG");
  Touch("c.mp4");
  Touch("notes.txt");

  TFileList list;
  list.MakeFileList(opened);
  const std::vector<std::string> listed = Paths({"a.jpg", "b.PNG", "c.mp4"});
  EXPECT_EQ(list.Files(), listed);
  // The folder changes after the list is made: stepping never rebuilds it.
  const std::string added = Touch("b2.jpg");
  fs::remove(Root + "c.mp4");
  EXPECT_EQ(list.FileIndex(), 1);
  EXPECT_TRUE(list.CanStepFileList());
  EXPECT_EQ(list.GetNextFile(), Root + "c.mp4");
  EXPECT_EQ(list.GetNextFile(), Root + "a.jpg");  // wraps to the first
  EXPECT_EQ(list.FileIndex(), 0);
  EXPECT_EQ(list.GetBackFile(), Root + "c.mp4");  // wraps to the last
  EXPECT_EQ(list.GetBackFile(), Root + "b.PNG");
  // The first three steps go forward from index 1 (2, 0, 1) and the next three go back (0, 2, 1),
  // so the position ends where it began.
  for (size_t i = 0; i < 2 * listed.size(); ++i) {  // a full cycle each way
    const std::string file = i < listed.size() ? list.GetNextFile() : list.GetBackFile();
    EXPECT_NE(file, added);
  }
  EXPECT_EQ(list.FileIndex(), 1);
  EXPECT_EQ(list.Files(), listed);
}

// The expected list keeps the hidden file, enters the folder named x.jpg and lists alias.bmp. It
// drops the folder empty.png, the dangling link, clip.mp4.txt and both folder links. Names with
// numbers sort by value whatever their case, and sub/ entries sort by their whole relative path.
TEST_F(TempTree, WholeTreeInNaturalOrderWithoutFoldersOrFollowedFolderLinks) {
  Touch("img10.jpg");
  Touch("IMG3.jpg");
  const std::string opened = Touch("img2.jpg");
  Touch("x.jpeg");
  Touch(".hidden.jpg");
  Touch("sub/a.JPG");
  Touch("sub/deeper/still/pano.hdr");
  Touch("x.jpg/inside.psd");  // a folder named like a picture is not one
  Touch("z.bmp");
  Touch("clip.mp4.txt");
  fs::create_directory(Root + "empty.png");
  fs::create_directory_symlink(Root + "sub", Root + "link-to-sub");  // would list sub twice
  fs::create_directory_symlink(Root, Root + "sub/loop");             // would never end
  fs::create_symlink(Root + "z.bmp", Root + "alias.bmp");            // a link to a file is a file
  fs::create_symlink(Root + "gone.jpg", Root + "dangling.jpg");

  TFileList list;
  list.MakeFileList(opened);
  EXPECT_EQ(list.Files(), Paths({".hidden.jpg", "alias.bmp", "img2.jpg", "IMG3.jpg", "img10.jpg", "sub/a.JPG",
                                 "sub/deeper/still/pano.hdr", "x.jpeg", "x.jpg/inside.psd", "z.bmp"}));
  // img2.jpg is the third entry, so the position is 2.
  EXPECT_EQ(list.FileIndex(), 2);
}

// With a single entry there is nowhere to step: both directions return an empty string and the
// position stays 0.
TEST_F(TempTree, OneFileTreeCannotStep) {
  const std::string opened = Touch("deep/only.jpg");
  Touch("deep/readme.md");
  TFileList list;
  list.MakeFileList(opened);
  EXPECT_EQ(list.Files(), std::vector<std::string>{opened});
  EXPECT_EQ(list.FileIndex(), 0);
  EXPECT_FALSE(list.CanStepFileList());
  EXPECT_EQ(list.GetNextFile(), "");
  EXPECT_EQ(list.GetBackFile(), "");
  EXPECT_EQ(list.FileIndex(), 0);
}

// A fresh list holds position 0; after a list made from a file with no viewable kind, it is empty
// with position -1, and stepping leaves -1 in place.
TEST_F(TempTree, EmptyListNeitherStepsNorMovesThePosition) {
  TFileList list;
  EXPECT_EQ(list.GetNextFile(), "");
  EXPECT_EQ(list.GetBackFile(), "");
  EXPECT_EQ(list.FileIndex(), 0);

  Touch("readme.txt");
  list.MakeFileList(Root + "readme.txt");
  EXPECT_TRUE(list.Files().empty());
  EXPECT_EQ(list.FileIndex(), -1);
  EXPECT_EQ(list.GetNextFile(), "");
  EXPECT_EQ(list.FileIndex(), -1);
}

TEST_F(TempTree, PositionPrefersTheExactNameOverACaseMatch) {
  Touch("A.jpg");
  Touch("a.jpg");
  Touch("b.jpg");
  TFileList list;
  ASSERT_EQ(list.Files().size(), 0u);

  list.MakeFileList(Root + "a.jpg");
  ASSERT_EQ(list.Files(), Paths({"A.jpg", "a.jpg", "b.jpg"}));
  EXPECT_EQ(list.FileIndex(), 1);
  list.MakeFileList(Root + "A.jpg");
  EXPECT_EQ(list.FileIndex(), 0);
  // B.JPG does not exist; only its folder is read, and the name matches b.jpg once case is folded.
  list.MakeFileList(Root + "B.JPG");  // written otherwise: the case match
  EXPECT_EQ(list.FileIndex(), 2);
  // Both A.jpg and a.jpg match A.JPG with case folded; the later one, index 1, is chosen.
  list.MakeFileList(Root + "A.JPG");  // two case matches: the last wins
  EXPECT_EQ(list.FileIndex(), 1);
}

// TGA and GIF files are left out of the list; c.exr sits at index 2.
TEST_F(TempTree, FormatsReadThroughLibrariesAndOtherMovieContainersAreListed) {
  for (const char* name : {"a.tif", "b.TIFF", "c.exr", "d.psb", "e.mov", "f.m4v", "g.mkv", "h.webm", "i.tga", "j.gif"})
    Touch(name);
  TFileList list;
  list.MakeFileList(Root + "c.exr");
  EXPECT_EQ(list.Files(), Paths({"a.tif", "b.TIFF", "c.exr", "d.psb", "e.mov", "f.m4v", "g.mkv", "h.webm"}));
  EXPECT_EQ(list.FileIndex(), 2);
}

TEST_F(TempTree, FileOutsideTheListStartsFromEitherEnd) {
  Touch("a.jpg");
  Touch("b.jpg");
  Touch("c.jpg");
  const std::string opened = Touch("pano.tga");
  TFileList list;
  list.MakeFileList(opened);
  // pano.tga is not in the list, so there is no position; the next step starts at the first entry
  // and a back step starts at the last.
  EXPECT_EQ(list.FileIndex(), -1);
  EXPECT_EQ(list.GetNextFile(), Root + "a.jpg");
  // Rebuilt so that the back step also starts from position -1.
  list.MakeFileList(opened);
  EXPECT_EQ(list.GetBackFile(), Root + "c.jpg");
}

TEST_F(TempTree, EntriesKeepTheFolderAsWritten) {
  Touch("a.jpg");
  Touch("s/b.jpg");
  const std::string written = Root + "s/..//a.jpg";
  TFileList list;
  list.MakeFileList(written);
  // Entries are the opened path's folder part as written plus the relative name, so "s/..//" is
  // kept rather than normalised, and the opened string itself matches entry 0.
  EXPECT_EQ(list.Files(), (std::vector<std::string>{written, Root + "s/..//s/b.jpg"}));
  EXPECT_EQ(list.FileIndex(), 0);
}

TEST_F(TempTree, OnlyTheOpenedFilesOwnFolderIsAnError) {
  const std::string opened = Touch("a.jpg");
  Touch("b.jpg");
  TFileList list;
  list.MakeFileList(opened);
  ASSERT_TRUE(list.CanStepFileList());

  EXPECT_THROW(list.MakeFileList(Root + "missing/a.jpg"), fs::filesystem_error);
  // The failed call has already cleared the earlier list and reset the position when it throws.
  EXPECT_TRUE(list.Files().empty());
  EXPECT_EQ(list.FileIndex(), -1);
  EXPECT_THROW(list.MakeFileList("a.jpg"), fs::filesystem_error);  // no folder part
  // The folder part names a regular file, so it cannot be listed.
  EXPECT_THROW(list.MakeFileList(Root + "a.jpg/x.jpg"), fs::filesystem_error);  // "folder" is a file
}

// As the unprivileged user, locked subfolders and everything under them, including the nested
// open/locked, are skipped quietly. An opened file inside a locked folder throws instead.
TEST_F(TempTree, UnreadableSubfolderIsSkippedButUnreadableOwnFolderFails) {
  const std::string opened = Touch("a.jpg");
  Touch("open/b.jpg");
  Touch("locked/c.jpg");
  Touch("locked/inner/d.jpg");
  Touch("open/locked/e.jpg");
  // The group too: the unprivileged user keeps root's groups.
  fs::permissions(Root, fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  for (const char* sub : {"locked", "open/locked"}) {
    Locked.push_back(Root + sub);
    fs::permissions(Locked.back(), fs::perms::none);
  }

  TFileList list;
  {
    AsNobody nobody;
    // The test is skipped when root cannot be dropped, Root cannot be read, or the locked folder
    // still opens.
    if (!nobody.Ok() || !CanOpenFolder(Root) || CanOpenFolder(Root + "locked"))
      GTEST_SKIP() << "no unprivileged user here to make a folder unreadable: root reads every folder";
    // The block ends here, so root returns before the expectations run.
    list.MakeFileList(opened);
  }
  EXPECT_EQ(list.Files(), Paths({"a.jpg", "open/b.jpg"}));
  EXPECT_EQ(list.FileIndex(), 0);

  const std::string inside = Root + "locked/c.jpg";
  // This one stays unprivileged until the test body ends; its destructor runs before TearDown,
  // which then cleans up as root.
  AsNobody nobody;
  EXPECT_THROW(list.MakeFileList(inside), fs::filesystem_error);
  EXPECT_TRUE(list.Files().empty());
}

// The free functions share the single list that ProgramFileList returns. From index 0 of the two
// files, next gives index 1, next wraps to 0, and back wraps to 1.
TEST_F(TempTree, ProgramListServesTheFreeFunctions) {
  const std::string opened = Touch("img1.png");
  Touch("img2.psd");
  MakeFileList(opened);
  EXPECT_TRUE(CanStepFileList());
  EXPECT_EQ(GetNextFile(), Root + "img2.psd");
  EXPECT_EQ(GetNextFile(), opened);
  EXPECT_EQ(GetBackFile(), Root + "img2.psd");
  EXPECT_EQ(ProgramFileList().FileIndex(), 1);
}
