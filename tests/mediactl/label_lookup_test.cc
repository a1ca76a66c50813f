#include "mediactl/label_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "common/regular_file.h"
#include "tests/support/test_support.h"

namespace {

class LookupLabelTest : public ::testing::Test {
 protected:
  // Looks name up in a file of the given contents; returns the identifier
  // found, or "-" when none (the buffer must then be unchanged).
  std::string Lookup(const std::string& contents, const std::string& name) {
    WriteFile(path_, contents);
    std::string id = "-";
    int found = FindLabel(path_, name, &id);
    EXPECT_EQ(found == kLineFound, id != "-") << "result " << found << " with " << id;
    return id;
  }

  TempDir dir_;
  std::string path_ = dir_.Join("file");
};

TEST_F(LookupLabelTest, MatchesTheWholeNameByItsLengthField) {
  static const struct {
    const char* contents;
    const char* name;
    const char* id;
  } kCases[] = {
      {"[CustomTape]\nKxL061E01E00001/Label2\nKxL051E01E00002/Label\n", "Label", "KxL051E01E00002"},
      {"KxL051E01E00001/Label\nKxL051E01E00002/Label\n", "Label", "KxL051E01E00001"},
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

TEST_F(LookupLabelTest, MissingFileIsNoMatch) {
  std::string id = "unchanged";
  EXPECT_EQ(kFileUnreadable, FindLabel(dir_.Join("absent"), "Label", &id));
  EXPECT_EQ("unchanged", id);
}

// A removal goes on past a file that no longer names the label, but not
// past one it could not read.
TEST_F(LookupLabelTest, FileThatCannotBeReadIsToldFromOneWithoutTheName) {
  WriteFile(path_, "KxL051E01E00001/Other\n");
  MakeDirs(dir_.Join("folder"));
  static const struct {
    std::string path;
    int result;
  } kCases[] = {
      {path_, kLineAbsent},
      {dir_.Join("absent"), kFileUnreadable},
      {dir_.Join("folder"), kFileUnreadable},
  };
  for (const auto& c : kCases) {
    std::string id = "unchanged";
    EXPECT_EQ(c.result, FindLabel(c.path, "Label", &id)) << c.path;
    EXPECT_EQ("unchanged", id) << c.path;
  }
}

TEST_F(LookupLabelTest, DamagedOrForeignFiles) {
  // A line past the limit makes a damaged file, unless the name was found
  // before it; a file that is no regular file cannot be opened.
  const std::string entry = "KxL051E01E00001/Label\n";
  WriteFile(path_, "a\n" + std::string(kMaxLineLength + 1, 'x') + "\n" + entry);
  std::string id = "unchanged";
  FileError failure;
  EXPECT_EQ(kFileDamaged, FindLabel(path_, "Label", &id, &failure));
  EXPECT_EQ(path_, failure.path.view());
  EXPECT_STREQ(strerror(kLineTooLongError), FileErrorReason(failure));
  EXPECT_EQ("unchanged", id);
  WriteFile(path_, entry + std::string(kMaxLineLength + 1, 'x'));
  EXPECT_EQ(kLineFound, FindLabel(path_, "Label", &id));
  EXPECT_EQ("KxL051E01E00001", id);

  const std::string outside = dir_.Join("outside");
  WriteFile(outside, entry);
  for (FileKind kind : kForeignKinds) {
    if (!MakeFileOfKind(kind, path_, outside)) continue;  // a device node needs root
    id = "unchanged";
    EXPECT_EQ(kFileUnreadable, FindLabel(path_, "Label", &id)) << KindName(kind);
    EXPECT_EQ("unchanged", id) << KindName(kind);
    if (kind == FileKind::kFolder) rmdir(path_.c_str());
  }
}

}  // namespace
