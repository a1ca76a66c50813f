#include "common/model_table.h"

#include <gtest/gtest.h>

TEST(ResolveModelTest, FirstKeyInTableOrderWins) {
  static const struct {
    const char* programName;
    const char* paperSizeTool;    // expected with the paper size tool's order
    const char* printConfigTool;  // expected with the print configuration tool's order
  } kCases[] = {
      {"mediactl_rx4410e", "rx4410e", "rx4410e"},
      {"mediactl_rx4430ewd", "rx4430ewd", "rx4430ewd"},
      {"mediactl_rx4430e", "rx4430e", "rx4430e"},
      {"/srv/u310/mediactl_rx4410e", "mk310", "mk310"},
      {"mediactl_mk340rx", "mk340rx", "mk340rx"},
      {"x330_340", "mk330", "mk340rx"},
      {"x340_330", "mk330", "mk340rx"},
      {"optconf_mk360wl", "mk360wl", "mk360wl"},
      {"optconf_rx4420c", "rx4420c", "rx4420c"},
      {"mediactl_RX4410E", nullptr, nullptr},
      {"mediactl", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    const char* paper = ResolveModel(c.programName, TrialOrder::kMediactl);
    const char* config = ResolveModel(c.programName, TrialOrder::kOptconf);
    EXPECT_STREQ(c.paperSizeTool, paper) << c.programName;
    EXPECT_STREQ(c.printConfigTool, config) << c.programName;
  }
}

TEST(TreePathTest, EveryFileOfTheTree) {
  const std::string root = "/opt/kestrix/Stikmark/";
  EXPECT_STREQ("/opt/kestrix/Stikmark/rx4410e/inf/kxrx4410efunc",
               TreePath(root, "rx4410e", TreeFile::kFuncFile).c_str());
  EXPECT_STREQ("/opt/kestrix/Stikmark/rx4410e/inf/kxrx4410erc",
               TreePath(root, "rx4410e", TreeFile::kRcFile).c_str());
  EXPECT_STREQ("/opt/kestrix/Stikmark/mk310/inf/paperinfmk310pt1",
               TreePath(root, "mk310", TreeFile::kPaperInfFile).c_str());
  EXPECT_STREQ("/opt/kestrix/Stikmark/mk310/inf/ImagingArea",
               TreePath(root, "mk310", TreeFile::kImagingAreaFile).c_str());
  EXPECT_STREQ("/opt/kestrix/Stikmark/mk310/inf/PaperDimension",
               TreePath(root, "mk310", TreeFile::kPaperDimensionFile).c_str());
  EXPECT_STREQ("/opt/kestrix/Stikmark/mk340rx/lpd/kxpapertoolcups",
               TreePath(root, "mk340rx", TreeFile::kCompanion).c_str());
  EXPECT_STREQ("/opt/kestrix/Stikmark/rx4410e/inf/customtape/MyLabel.bin",
               CustomTapeRecordPath(root, "rx4410e", "MyLabel").c_str());
  EXPECT_STREQ("/opt/kestrix/Stikmark/rx4410e", ModelDirectory(root, "rx4410e").c_str());
}
