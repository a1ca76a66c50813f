// The one round trip between the two administration tools: a label format
// added with mediactl is offered by optconf, selected there, stored as its
// identifier, and turned back into the standard size when mediactl removes
// it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediactl/mediactl.h"
#include "optconf/optconf.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

// Runs both tools in process on one scratch tree, so that what one writes is the next one's input,
// and reads the files between the runs. The function file ties a label's name to its identifier,
// and the settings file refers to the label by that identifier alone, so the two must agree. The
// runs within a test build on each other and cannot be reordered.
const char kFuncFile[] =
    "# function file of the rx4410e\n"
    "[SelectionItem]\n"
    "Copies = {\"1~999\"}\n"
    "MediaSize = {30x30,40x40,50x30}\n"
    "Collate = {OFF,ON}\n"
    "\n"
    "[CustomTape]\n";

class RoundTripTest : public testing::Test {
 protected:
  // Both tools' files, with no label registered yet.
  void SetUp() override {
    tree_.Write(TreeFile::kFuncFile, kFuncFile);
    // 40x40 is neither RcText's default nor the 50x30 the tests look for later, so finding 50x30
    // proves that a tool wrote it.
    tree_.Write(TreeFile::kRcFile, RcText("rx4410e", {{"MediaSize", "40x40"}}));
    tree_.Write(TreeFile::kPaperInfFile, "");
    tree_.Write(TreeFile::kImagingAreaFile, "");
    tree_.Write(TreeFile::kPaperDimensionFile, "");
  }

  std::string Inf(const std::string& name) { return dir_.Join("rx4410e/inf/" + name); }

  int Mediactl(std::vector<std::string> args) {
    args.insert(args.begin(), "mediactl_rx4410e");
    Argv argv(args);
    return RunMediactl(argv.argc(), argv.argv(), dir_.root(), out_.file(), err_.file());
  }

  int Optconf(std::vector<std::string> args) {
    args.insert(args.begin(), "optconf_rx4410e");
    Argv argv(args);
    return RunOptconf(argv.argc(), argv.argv(), dir_.root().c_str(), out_.file(), err_.file());
  }

  // Must stay declared before tree_, whose initializer calls dir_.root(): members are initialized
  // in the order of declaration.
  TempDir dir_;
  ModelTree tree_{dir_.root(), "rx4410e", TreeSample::kLabelFiles};
  CapturedStream out_;
  CapturedStream err_;
};

TEST_F(RoundTripTest, LabelFromAddToRemoval) {
  ASSERT_EQ(0, Mediactl({"-P", "RX-4410E", "-n", "MyLabel", "-w", "62", "-h", "100", "-g", "3",
                         "-t", "3",        "-b", "3",       "-l", "3",  "-r", "3",   "-S", "1"}));
  std::vector<std::string> entry;
  std::string func = ReadFile(Inf("kxrx4410efunc"));
  // 07 is the length of MyLabel, 3E is 62 and 064 is 100, all in hexadecimal. The last five digits
  // are matched by pattern only, so the later checks take the identifier from the file.
  ASSERT_TRUE(RegexSearch(func, "(KxL073E064[0-9A-F]{5})/MyLabel\n", &entry)) << func;
  const std::string id = entry[1];

  ASSERT_EQ(0, Optconf({"-P", "RX-4410E"}));
  EXPECT_NE(std::string::npos, out_.Text().find("   MyLabel   : MyLabel\n -rcfile \n"));

  ASSERT_EQ(0, Optconf({"-P", "RX-4410E", "-media", "MyLabel", "-copy", "3"}));
  std::string rc = ReadFile(Inf("kxrx4410erc"));
  EXPECT_NE(std::string::npos, rc.find("\nMediaSize=" + id + "\n")) << rc;
  EXPECT_NE(std::string::npos, rc.find("\nCopies=3\n")) << rc;

  // Reading the file back keeps the custom size.
  ASSERT_EQ(0, Optconf({"-P", "RX-4410E", "-collate", "ON"}));
  // replace changes rc itself. Comparing the whole file shows that only the Collate line differs,
  // so MediaSize still holds the identifier.
  EXPECT_EQ(rc.replace(rc.find("Collate=OFF"), 11, "Collate=ON"), ReadFile(Inf("kxrx4410erc")));

  ASSERT_EQ(0, Mediactl({"-P", "RX-4410E", "-d", "MyLabel"}));
  rc = ReadFile(Inf("kxrx4410erc"));
  EXPECT_NE(std::string::npos, rc.find("\nMediaSize=50x30\n")) << rc;
  EXPECT_EQ(std::string::npos, rc.find(id));
  for (const char* name :
       {"kxrx4410efunc", "paperinfrx4410ept1", "ImagingArea", "PaperDimension"}) {
    EXPECT_EQ(std::string::npos, ReadFile(Inf(name)).find(id)) << name;
  }

  ASSERT_EQ(0, Optconf({"-P", "RX-4410E", "-copy", "2"}));
  EXPECT_NE(std::string::npos, ReadFile(Inf("kxrx4410erc")).find("\nMediaSize=50x30\n"));
  EXPECT_EQ("", err_.Text());
}

// Every name mediactl takes, up to its longest, is listed by optconf as any
// name longer than nine bytes (unpadded) and chosen with -media; the
// settings file holds the identifier, whatever the name's length.
TEST_F(RoundTripTest, LongNamesAreListedAndChosen) {
  for (const std::string& name : {std::string(40, 'F'), std::string(98, 'N') + "x"}) {
    SCOPED_TRACE(name.size());
    ASSERT_EQ(0, Mediactl({"-P", "Q", "-n", name, "-w", "40", "-h", "30"})) << err_.Text();
    std::vector<std::string> entry;
    const std::string func = ReadFile(Inf("kxrx4410efunc"));
    ASSERT_TRUE(RegexSearch(func, "(KxL[0-9A-F]{12})/" + name + "\n", &entry)) << func;
    EXPECT_EQ(name.size(), std::stoul(entry[1].substr(3, 2), nullptr, 16));

    ASSERT_EQ(0, Optconf({"-P", "Q"}));
    EXPECT_NE(std::string::npos, out_.Text().find("\n   " + name + " : " + name + "\n"));
    ASSERT_EQ(0, Optconf({"-P", "Q", "-media", name}));
    EXPECT_NE(std::string::npos,
              ReadFile(Inf("kxrx4410erc")).find("\nMediaSize=" + entry[1] + "\n"));
  }
  EXPECT_EQ("", err_.Text());
}

TEST_F(RoundTripTest, IdentifierNoLongerListedReadsAsStandardSize) {
  ASSERT_EQ(0, Mediactl({"-P", "Q", "-n", "Gone", "-w", "40", "-h", "30"}));
  ASSERT_EQ(0, Optconf({"-P", "Q", "-media", "Gone"}));
  // The label vanishes from the function file behind the settings file's back.
  WriteFile(Inf("kxrx4410efunc"), kFuncFile);
  // The settings file still holds the identifier here, and a run that only sets Copies has to
  // replace it.
  ASSERT_EQ(0, Optconf({"-P", "Q", "-copy", "1"}));
  EXPECT_NE(std::string::npos, ReadFile(Inf("kxrx4410erc")).find("\nMediaSize=50x30\n"));
}

}  // namespace
