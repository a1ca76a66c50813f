#include "optconf/func_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "optconf/option_table.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kCopies = 0;
constexpr int kCutAtEnd = 3;
constexpr int kTrimtape = 4;
constexpr int kHalftone = 8;
constexpr int kPeeler = 11;
constexpr int kMediaSize = 15;

// The allowed flags of a setting's choices, as a text such as "10".
std::string Allowed(const RcInfo& info, int index) {
  std::string flags;
  for (int i = 0; i < info.params[index].choiceCount; ++i) {
    flags += static_cast<char>('0' + info.params[index].allowed[i]);
  }
  return flags;
}

std::vector<std::string> Names(const CustomMediaList& list) {
  std::vector<std::string> names;
  for (const CustomMediaEntry& entry : list.entries()) {
    names.push_back(std::string(entry.mediaName) + "=" + entry.mediaId);
  }
  return names;
}

class LoadFuncFileTest : public ::testing::Test {
 protected:
  int Load(const std::string& text) {
    info_ = BuiltInRcInfo();
    // A fresh list for each load, as each run of optconf has.
    list_.emplace();
    WriteFile(path(), text);
    CapturedStream err;
    const int status = LoadFuncFileAt(Folder(), kName, path().c_str(), &info_, &*list_, err.file());
    EXPECT_EQ("", err.Text());
    return status;
  }
  static constexpr char kName[] = "kxrx4410efunc";
  std::string path() const { return dir_.Join(kName); }
  const TreeFolder& Folder() const { return *folder_; }

  TempDir dir_;
  std::unique_ptr<TreeFolder> folder_ = OpenTreeFolder(dir_.path());
  RcInfo info_{};
  std::optional<CustomMediaList> list_;
};

TEST_F(LoadFuncFileTest, StandardFile) {
  ASSERT_EQ(0, Load(kStandardFuncFile));
  EXPECT_EQ(1, info_.params[kCopies].min);
  EXPECT_EQ(999, info_.params[kCopies].max);
  EXPECT_EQ(-5, info_.params[6].min);
  EXPECT_EQ(5, info_.params[6].max);
  EXPECT_EQ(-5, info_.params[7].min);  // bounds given larger first
  EXPECT_EQ(5, info_.params[7].max);
  EXPECT_EQ(0, info_.params[14].min);  // Feed: no range
  EXPECT_EQ(0, info_.params[14].max);
  EXPECT_EQ("11", Allowed(info_, kCutAtEnd));
  EXPECT_EQ("00", Allowed(info_, kTrimtape));  // listed after "[CustomTape]"
  EXPECT_EQ("00", Allowed(info_, kPeeler));    // listed in another section
  EXPECT_EQ("101", Allowed(info_, kHalftone));
  EXPECT_EQ("111", Allowed(info_, 1));  // Language
  EXPECT_EQ("110010000", Allowed(info_, kMediaSize));
  EXPECT_EQ((std::vector<std::string>{"MyLabel=KxL073E064A1B2C", "Long Label=KxL0A28032B0001"}),
            Names(*list_));
}

TEST_F(LoadFuncFileTest, SectionAndListRules) {
  static const struct {
    std::string text;
    std::string cutAtEnd;  // allowed flags of CutAtEnd afterwards
    int copiesMin;
    int copiesMax;
  } kCases[] = {
      {"CutAtEnd={OFF,ON}\nCopies={\"1~9\"}\n", "00", 0, 0},
      {"[SelectionItem]x\nCutAtEnd={OFF,ON}\n", "00", 0, 0},
      {"[selectionitem]\nCutAtEnd={OFF,ON}\n", "00", 0, 0},
      {" [ Selection\tItem ] \nCutAtEnd = { OFF , ON }\n", "11", 0, 0},
      {"[SelectionItem]\r\nCutAtEnd={OFF,ON}\r\nCopies={\"1~9\"}\r\n", "00", 0, 0},
      {"[SelectionItem]\n# comment\n\nCutAtEnd={OFF}\nCutAtEnd={ON}\n", "11", 0, 0},
      {"[SelectionItem]\nCutAtEnd={OFF,ON\n", "10", 0, 0},
      {"[SelectionItem]\nCutAtEnd={OFF},ON}\n", "01", 0, 0},
      {"[SelectionItem]\nCutAtEnd={off,On,,ON}\n", "01", 0, 0},
      {"[SelectionItem]\nCutAtEnd=OFF,ON}\n", "00", 0, 0},
      {"[SelectionItem]\nCutAtEnd\n[Other]\nCutAtEnd={ON}\n", "00", 0, 0},
      {"[SelectionItem]\nCopies={\"9~2\"}\n", "00", 2, 9},
      {"[SelectionItem]\nCopies={\"-3~+4\"}\n", "00", -3, 4},
      {"[SelectionItem]\nCopies={1~9}\n", "00", 0, 0},
      {"[SelectionItem]\nCopies={\"1~9}\n", "00", 0, 0},
      {"[SelectionItem]\nCopies={\"19\"}\n", "00", 0, 0},
      {"[SelectionItem]\nCopies={\"x~7\"}\n", "00", 0, 7},
      {"[SelectionItem]\nCopies={\"1~32767\"}\n", "00", 1, 32767},
      {"[SelectionItem]\nCopies={\"-32768~0\"}\n", "00", -32768, 0},
      {"[SelectionItem]\nCopies={\"1~32768\"}\n", "00", 0, 0},
      {"[SelectionItem]\nCopies={\"-99999999999999999999~1\"}\n", "00", 0, 0},
      {"[SelectionItem]\nCopies=\"1~9\"\n", "00", 0, 0},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(0, Load(c.text)) << c.text;
    EXPECT_EQ(c.cutAtEnd, Allowed(info_, kCutAtEnd)) << c.text;
    EXPECT_EQ(c.copiesMin, info_.params[kCopies].min) << c.text;
    EXPECT_EQ(c.copiesMax, info_.params[kCopies].max) << c.text;
  }
}

TEST_F(LoadFuncFileTest, LabelsAndTokensOnly) {
  ASSERT_EQ(0, Load("[SelectionItem]\nMediaSize={30mm x 30mm,57x1,58X1}\nLanguage={us}\n"
                    "Halftone={Binary,DITHER}\n"));
  EXPECT_EQ("000000001", Allowed(info_, kMediaSize));
  EXPECT_EQ("001", Allowed(info_, kHalftone));
}

TEST_F(LoadFuncFileTest, CustomMediaLines) {
  // Names as long as mediactl takes them enter the list; a length field
  // past that is no entry.
  const std::string name99(99, 'n');
  ASSERT_EQ(0, Load("KxL073E064A1B2C/MyLabel\n"
                    "[SelectionItem]\n"
                    "# KxL053E064A1B2D/Noted\n"
                    "x KxL073E064A1B2E/MyLabel\n"
                    "KxL073E064A1B2C/Other\n"
                    "KxL083E064A1B2F/My Label\n"
                    "KxL633E064A1B20/" +
                    name99 +
                    "\n"
                    "KxL643E064A1B26/" +
                    name99 +
                    "n\n"
                    "KxL283E064A1B21/" +
                    std::string(40, 'n') +
                    "\n"
                    "KxL003E064A1B22/\n"
                    "KxL003E064A1B23/\n"
                    "KxL053E064A1B24:Colon\n"
                    "[CustomTape]\r\n"
                    "KxL043E064A1B25/CrLf\r\n"));
  EXPECT_EQ((std::vector<std::string>{
                "MyLabel=KxL073E064A1B2C",
                "Noted=KxL053E064A1B2D",
                "My Label=KxL083E064A1B2F",
                name99 + "=KxL633E064A1B20",
                std::string(40, 'n') + "=KxL283E064A1B21",
                "=KxL003E064A1B22",
                "CrLf=KxL043E064A1B25",
            }),
            Names(*list_));
}

TEST_F(LoadFuncFileTest, LongLinesAreReadInPieces) {
  // The first piece ends with "KxL0", the next starts with the rest: the
  // tag falls across the cut and is not found. A tag inside one piece is.
  const std::string cut = std::string(1019, '#') + "KxL073E064A1B2C/MyLabel\n";
  const std::string inside = std::string(1030, '#') + "KxL053E064A1B2D/Whole\n";
  ASSERT_EQ(0,
            Load(cut + inside + "[SelectionItem]\n" + std::string(1023, ' ') + "CutAtEnd={ON}\n"));
  EXPECT_EQ((std::vector<std::string>{"Whole=KxL053E064A1B2D"}), Names(*list_));
  EXPECT_EQ("01", Allowed(info_, kCutAtEnd));
}

TEST_F(LoadFuncFileTest, PieceEdges) {
  // Each case: the file and the labels it gives. A piece holds at most 1023
  // bytes, its line end included; its text ends at a NUL.
  const std::string label = "KxL073E064A1B2C/MyLabel";
  const struct {
    std::string file;
    std::vector<std::string> names;
  } cases[] = {
      // A line of 1023 bytes with its line end is one piece; one byte more
      // and the line end is a piece of its own, the label still whole.
      {std::string(999, '#') + label + "\n", {"MyLabel=KxL073E064A1B2C"}},
      {std::string(1000, '#') + label + "\n", {"MyLabel=KxL073E064A1B2C"}},
      // The name is cut where the piece ends.
      {std::string(1001, '#') + label + "\n", {"MyLabe=KxL073E064A1B2C"}},
      // The text ends at a NUL: the name before it, nothing after it.
      {"KxL073E064A1B2C/My" + std::string(1, '\0') + "Label\n", {"My=KxL073E064A1B2C"}},
      {std::string(1, '\0') + label + "\n" + "KxL053E064A1B2D/Whole", {"Whole=KxL053E064A1B2D"}},
      // A last line without its line end counts.
      {"\n\n" + label, {"MyLabel=KxL073E064A1B2C"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.size());
    ASSERT_EQ(0, Load(c.file));
    EXPECT_EQ(c.names, Names(*list_));
  }
}

TEST_F(LoadFuncFileTest, ManyLabelsInOrder) {
  // Far more than one read of the file, lines across every block end, and
  // duplicates of earlier names and identifiers among them.
  std::string file = "[SelectionItem]\nCutAtEnd={ON}\n";
  std::vector<std::string> expected;
  for (int i = 0; i < 20000; ++i) {
    char line[64];
    if (i % 1000 == 999) {
      snprintf(line, sizeof line, "KxL073E064%05X/L%06d\n", i, i - 7);  // name taken
    } else if (i % 1000 == 998) {
      snprintf(line, sizeof line, "KxL073E064%05X/X%06d\n", i - 3, i);  // identifier taken
    } else {
      snprintf(line, sizeof line, "KxL073E064%05X/L%06d\n", i, i);
      char name[64];
      snprintf(name, sizeof name, "L%06d=KxL073E064%05X", i, i);
      expected.push_back(name);
    }
    file += line;
    if (i % 3 == 0) file += std::string(static_cast<size_t>(i % 50), ' ') + "\n";
  }
  ASSERT_EQ(0, Load(file));
  EXPECT_EQ(expected, Names(*list_));
  EXPECT_EQ("01", Allowed(info_, kCutAtEnd));
}

TEST_F(LoadFuncFileTest, UnreadableFile) {
  RcInfo info = BuiltInRcInfo();
  CustomMediaList list;
  CapturedStream err;
  const std::string missing = dir_.Join("missing");
  EXPECT_EQ(1, LoadFuncFileAt(Folder(), "missing", missing.c_str(), &info, &list, err.file()));
  EXPECT_EQ("Error: " + missing + " :cannot open file !!\n", err.Text());
  CapturedStream dirErr;
  const std::string folder = dir_.Join("folder");
  MakeDirs(folder);
  EXPECT_EQ(1, LoadFuncFileAt(Folder(), "folder", folder.c_str(), &info, &list, dirErr.file()));
  EXPECT_EQ("Error: " + folder + " :cannot open file !!\n", dirErr.Text());
}

}  // namespace
