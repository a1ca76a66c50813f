#include "mediactl/label_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/regular_file.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

class LookupLabelTest : public ::testing::Test {
 protected:
  // Looks name up in a file of the given contents; returns the identifiers
  // found, separated by blanks, or "-" when none.
  std::string Lookup(const std::string& contents, const std::string& name) {
    WriteFile(path_, contents);
    std::vector<std::string> ids;
    const int found = Find(kName, name, &ids);
    EXPECT_EQ(found == kLineFound, !ids.empty()) << "result " << found;
    std::string text;
    for (const std::string& id : ids) text += (text.empty() ? "" : " ") + id;
    return ids.empty() ? "-" : text;
  }

  int Find(const std::string& file, const std::string& name, std::vector<std::string>* ids,
           FileError* failure = nullptr) {
    return FindLabelIdsAt(*folder_, file, name, ids, failure);
  }

  static constexpr char kName[] = "file";
  TempDir dir_;
  std::unique_ptr<TreeFolder> folder_ = OpenTreeFolder(dir_.path());
  std::string path_ = dir_.Join(kName);
};

TEST_F(LookupLabelTest, MatchesTheWholeNameByItsLengthField) {
  static const struct {
    const char* contents;
    const char* name;
    const char* id;
  } kCases[] = {
      {"[CustomTape]\nKxL061E01E00001/Label2\nKxL051E01E00002/Label\n", "Label", "KxL051E01E00002"},
      {"KxL051E01E00001/Label\nKxL051E01E00002/Label\n", "Label",
       "KxL051E01E00001 KxL051E01E00002"},
      {"KxL051E01E00001/Label:\t318\t283\n", "Label", "KxL051E01E00001"},
      {"KxL051E01E00001/Label", "Label", "KxL051E01E00001"},  // no line end
      {"# KxL051E01E00001/Label\n", "Label", "KxL051E01E00001"},
      {"KxL071E01E00003/a/KxL/b\n", "a/KxL/b", "KxL071E01E00003"},
      {"KxL051E01E00004:Label\n", "Label", "KxL051E01E00004"},  // offset 15 not looked at
      {"KxL0a1E01E00005/Papar_Name\n", "Papar_Name", "KxL0a1E01E00005"},
      {"KxL051E01E00001/label\n", "Label", "-"},
      {"KxL061E01E00001/Label2\n", "Label", "-"},
      {"KxL041E01E00001/Label\n", "Label", "-"},
      {"", "Label", "-"},
      {"Label\nKxL\n", "Label", "-"},
      // Damaged length fields: not two hexadecimal digits, above 99, or
      // more name than the line holds.
      {"KxL 51E01E00001/Label\n", "Label", "-"},
      {"KxL5 1E01E00001/Label\n", "Label", "-"},
      {"KxL+51E01E00001/Label\n", "Label", "-"},
      {"KxLG51E01E00001/Label\n", "Label", "-"},
      {"KxL641E01E00001/Label\n", "Label", "-"},
      {"KxLFF1E01E00001/Label\n", "Label", "-"},
      // A name cut short by the end of the line is the name the function
      // file loader lists, so it is found by that name.
      {"KxL061E01E00001/Label", "Label", "KxL061E01E00001"},
      {"KxL061E01E00001/Label\n", "Label", "KxL061E01E00001"},
      {"KxL1A28032B0001/Long Label\n", "Long Label", "KxL1A28032B0001"},
      {"KxL061E01E00001/Label\n", "Label\n", "-"},
      {"KxL05", "Label", "-"},
      // Only the first tag of a line counts.
      {"KxL0Z1E01E00001/Other KxL051E01E00002/Label\n", "Label", "-"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.id, Lookup(c.contents, c.name)) << c.contents;
  }
}

TEST_F(LookupLabelTest, LongLinesAreMatchedWhole) {
  // A tag beyond the first 2047 bytes of a line is not the start of a new
  // line, and a name that crosses that point is still read whole.
  std::string filler(5000, 'x');
  EXPECT_EQ("-", Lookup("KxL0Z" + filler + "KxL051E01E00001/Label\n", "Label"));
  EXPECT_EQ("KxL051E01E00001", Lookup(std::string(2030, 'x') + "KxL051E01E00001/Label\n", "Label"));
  EXPECT_EQ("KxL051E01E00002",
            Lookup(filler + "\n" + filler + "KxL051E01E00002/Label" + filler + "\n", "Label"));
}

// A removal goes on past a file that no longer names the label, but not
// past one it could not read.
TEST_F(LookupLabelTest, FileThatCannotBeReadIsToldFromOneWithoutTheName) {
  WriteFile(path_, "KxL051E01E00001/Other\n");
  MakeDirs(dir_.Join("folder"));
  static const struct {
    const char* name;
    int result;
  } kCases[] = {
      {kName, kLineAbsent},
      {"absent", kFileUnreadable},
      {"folder", kFileUnreadable},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> ids;
    EXPECT_EQ(c.result, Find(c.name, "Label", &ids)) << c.name;
    EXPECT_TRUE(ids.empty()) << c.name;
  }
}

TEST_F(LookupLabelTest, DamagedOrForeignFiles) {
  // A line past the limit makes a damaged file, before or after the name:
  // every line is read; a file that is no regular file cannot be opened.
  const std::string entry = "KxL051E01E00001/Label\n";
  for (const std::string& text : {"a\n" + std::string(kMaxLineLength + 1, 'x') + "\n" + entry,
                                  entry + std::string(kMaxLineLength + 1, 'x')}) {
    WriteFile(path_, text);
    std::vector<std::string> ids;
    FileError failure;
    EXPECT_EQ(kFileDamaged, Find(kName, "Label", &ids, &failure));
    EXPECT_EQ(path_, failure.path.view());
    EXPECT_STREQ(strerror(kLineTooLongError), FileErrorReason(failure));
  }

  const std::string outside = dir_.Join("outside");
  WriteFile(outside, entry);
  for (FileKind kind : kForeignKinds) {
    if (!MakeFileOfKind(kind, path_, outside)) continue;  // a device node needs root
    std::vector<std::string> ids;
    EXPECT_EQ(kFileUnreadable, Find(kName, "Label", &ids)) << KindName(kind);
    EXPECT_TRUE(ids.empty()) << KindName(kind);
    if (kind == FileKind::kFolder) rmdir(path_.c_str());
  }
}

}  // namespace
