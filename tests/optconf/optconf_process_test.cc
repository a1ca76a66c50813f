// The built program, run under per-model names, through every ending of a
// run: status, standard output and standard error exactly, and no file of
// the tree changed by a run that ends before the save.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/optconf/usage_listing.h"
#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

namespace {

const std::string kRoot = KX_TEST_ROOT;

// The heading and the synopsis: the help asked for.
const char kHelp[] =
    "Usage:\noptconf_rx4410e -P [printer name] <[option command] [setting]>...\n\n"
    " optconf_rx4410e -P <queue>\n"
    "   lists the settings with their switches and choices or ranges, and the label formats.\n"
    " optconf_rx4410e -P <queue> <switch> <value> ...\n"
    "   changes settings, for example -copy 2 -cutend ON; optconf(8) has every switch.\n";

// The listing for the standard function file and default settings.
const std::string kFullListing = std::string(
                                     "Usage on RX-4410E:\n"
                                     "optconf_rx4410e -P RX-4410E <[option command] [setting]>...\n"
                                     "\n") +
                                 kListingCutendToCompress +
                                 " -brit  : Brightness\n"
                                 "   (-5 ~ 5) :   numerical value\n"
                                 " -cont  : Contrast\n"
                                 "   (-5 ~ 5) :   numerical value\n" +
                                 kListingHalftoneToStandardMedia +
                                 "   MyLabel   : MyLabel\n"
                                 "   Long Label : Long Label\n"
                                 " -rcfile \n"
                                 "   The rc file full path\n";

class OptconfProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"optconf_rx4410e", "optconf"}) {
      ASSERT_EQ(0, symlink(KX_TEST_PROGRAM, bin_.Join(name).c_str()));
    }
    ResetTree();
  }
  void ResetTree() { tree_ = std::make_unique<ModelTree>(kRoot, "rx4410e", TreeSample::kOptions); }
  void TearDown() override {
    if (tree_) tree_->Remove();
  }

  ProcessResult Run(const std::string& name, const std::vector<std::string>& args) {
    return RunProcess(bin_.Join(name), name, args);
  }
  // Fills in the tree's paths.
  std::string Expand(std::string text) const {
    for (const auto& [mark, path] :
         {std::pair<std::string, std::string>{"{func}", tree_->Path(TreeFile::kFuncFile)},
          {"{rc}", tree_->Path(TreeFile::kRcFile)}}) {
      for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), path);
    }
    return text;
  }

  TempDir bin_;
  std::unique_ptr<ModelTree> tree_;
};

TEST_F(OptconfProcessTest, EndingsBeforeTheSave) {
  static const struct {
    const char* what;
    std::function<void(const ModelTree&)> prepare;
    const char* program;
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } kCases[] = {
      {"no model key",
       nullptr,
       "optconf",
       {"-P", "RX-4410E", "-copy", "2"},
       2,
       "optconf is invalid.\n\n",
       "optconf: no model in the program name 'optconf'; the names are optconf_mk310, "
       "optconf_mk320, optconf_mk330, optconf_mk340rx, optconf_mk360wl, optconf_rx4410e, "
       "optconf_rx4420c, optconf_rx4430ewd, optconf_rx4430e\n"},
      {"no model key, no arguments",
       nullptr,
       "optconf",
       {},
       2,
       "optconf is invalid.\n\n",
       "optconf: no model in the program name 'optconf'; the names are optconf_mk310, "
       "optconf_mk320, optconf_mk330, optconf_mk340rx, optconf_mk360wl, optconf_rx4410e, "
       "optconf_rx4420c, optconf_rx4430ewd, optconf_rx4430e\n"},
      {"no arguments", nullptr, "optconf_rx4410e", {}, 0, kHelp, ""},
      {"-h", nullptr, "optconf_rx4410e", {"-h"}, 0, kHelp, ""},
      {"--help", nullptr, "optconf_rx4410e", {"--help"}, 0, kHelp, ""},
      {"one argument", nullptr, "optconf_rx4410e", {"-P"}, 2, "", "Error: invalid option !!\n"},
      {"-h and more",
       nullptr,
       "optconf_rx4410e",
       {"-h", "RX-4410E"},
       2,
       "",
       "Error: -h RX-4410E :invalid option !!\n"},
      {"not -P",
       nullptr,
       "optconf_rx4410e",
       {"-p", "RX-4410E", "-copy", "2"},
       2,
       "",
       "Error: -p RX-4410E :invalid option !!\n"},
      {"-P with more",
       nullptr,
       "optconf_rx4410e",
       {"-PX", "RX-4410E"},
       2,
       "",
       "Error: -PX RX-4410E :invalid option !!\n"},
      {"no function file, listing",
       [](const ModelTree& t) { unlink(t.Path(TreeFile::kFuncFile).c_str()); },
       "optconf_rx4410e",
       {"-P", "RX-4410E"},
       1,
       "",
       "Error: {func} :cannot open file !!\n"
       "optconf_rx4410e: {func}: No such file or directory\n"},
      {"no function file, change",
       [](const ModelTree& t) { unlink(t.Path(TreeFile::kFuncFile).c_str()); },
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-copy", "2"},
       1,
       "",
       "Error: {func} :cannot open file !!\n"
       "optconf_rx4410e: {func}: No such file or directory\n"},
      {"no settings file",
       [](const ModelTree& t) { unlink(t.Path(TreeFile::kRcFile).c_str()); },
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-copy", "2"},
       1,
       "",
       "Error: {rc} :cannot open file !!\noptconf_rx4410e: {rc}: No such file or directory\n"},
      {"no settings file, odd count",
       [](const ModelTree& t) { unlink(t.Path(TreeFile::kRcFile).c_str()); },
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-copy"},
       1,
       "",
       "Error: {rc} :cannot open file !!\noptconf_rx4410e: {rc}: No such file or directory\n"},
      {"setting before the header",
       [](const ModelTree& t) { t.Write(TreeFile::kRcFile, "Copies=2\n[rx4410e]\n"); },
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-copy", "2"},
       5,
       "",
       "Error: invalid printer name at rc-file !!\n"},
      {"second header",
       [](const ModelTree& t) { t.Write(TreeFile::kRcFile, "[rx4410e]\n[rx4410e]\n"); },
       "optconf_rx4410e",
       {"-P", "RX-4410E"},
       5,
       "",
       "Error: invalid printer name at rc-file !!\n"},
      {"section name of 32",
       [](const ModelTree& t) { t.Write(TreeFile::kRcFile, "[" + std::string(32, 'm') + "]\n"); },
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-copy"},
       5,
       "",
       "Error: invalid printer name at rc-file !!\n"},
      {"full listing", nullptr, "optconf_rx4410e", {"-P", "RX-4410E"}, 0, kFullListing.c_str(), ""},
      {"odd count",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-copy", "2", "-cutend"},
       2,
       "",
       "Error: invalid option !!\n"},
      {"unknown switch",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-copy", "2", "-Copy", "3"},
       2,
       "",
       "Error: -Copy 3 :invalid option !!\n"},
      {"unknown token",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-cutend", "on"},
       2,
       "",
       "Error: -cutend on :invalid option !!\n"},
      {"unknown media",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-media", "57x1"},
       2,
       "",
       "Error: -media 57x1 :invalid option !!\n"},
      {"prohibited",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-media", "57X1"},
       11,
       "",
       "Error: -media 57X1 :prohibited item is selected !!\n"},
      {"out of range",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-brit", "-6"},
       12,
       "",
       "Error: -brit -6 :out of setting range !!\n"},
      {"not a whole number",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-copy", "3abc"},
       12,
       "",
       "Error: -copy 3abc :out of setting range !!\n"},
      {"a decimal",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-brit", "1.5"},
       12,
       "",
       "Error: -brit 1.5 :out of setting range !!\n"},
  };
  for (const auto& c : kCases) {
    ResetTree();
    if (c.prepare) c.prepare(*tree_);
    const auto before = tree_->Snapshot();
    const ProcessResult result = Run(c.program, c.args);
    EXPECT_EQ(c.status, result.status) << c.what;
    EXPECT_EQ(Expand(c.out), result.out) << c.what;
    EXPECT_EQ(Expand(c.err), result.err) << c.what;
    EXPECT_EQ(before, tree_->Snapshot()) << c.what;
  }
}

TEST_F(OptconfProcessTest, Success) {
  const ProcessResult result = Run(
      "optconf_rx4410e", {"-P", "RX-4410E", "-copy", "5", "-media", "Long Label", "-copy", "7"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("", result.out);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(RcText("rx4410e", {{"Copies", "7"}, {"MediaSize", kLongLabelId}}),
            tree_->Read(TreeFile::kRcFile));
  EXPECT_EQ(0666u, FileMode(tree_->Path(TreeFile::kRcFile)));
  EXPECT_EQ((std::vector<std::string>{"kxrx4410efunc", "kxrx4410erc"}),
            ListDir(tree_->Directory() + "/inf"));
}

TEST_F(OptconfProcessTest, BackupThatCannotBeMade) {
  MakeDirs(tree_->Path(TreeFile::kRcFile) + ".old/keep");
  const auto before = tree_->Snapshot();
  const ProcessResult result = Run("optconf_rx4410e", {"-P", "RX-4410E", "-copy", "2"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.out);
  EXPECT_EQ(Expand("Error: {rc}.old :cannot open file !!\n"
                   "optconf_rx4410e: {rc}.old: Is a directory\n"),
            result.err);
  EXPECT_EQ(before, tree_->Snapshot());
}

TEST_F(OptconfProcessTest, WriteFailureKeepsTheOldFile) {
  // The limit lets the error message through (it goes to a file too) and
  // the backup, a copy of the short settings file, but not the new
  // settings file.
  const std::string message = Expand("Error: {rc} :cannot open file !!\n");
  const rlim_t limit = message.size() + 8;
  tree_->Write(TreeFile::kRcFile, "[rx4410e]\nCopies=1\n", 0666);
  if (limit >= RcText("rx4410e").size()) {
    GTEST_SKIP() << "the test root's path is too long for the file-size limit to tell the "
                    "message from the settings file";
  }
  const auto before = tree_->Snapshot();
  rlimit saved{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  rlimit tiny = saved;
  tiny.rlim_cur = limit;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &tiny));
  const ProcessResult result = Run("optconf_rx4410e", {"-P", "RX-4410E", "-copy", "2"});
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));

  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.out);
  EXPECT_EQ(message + Expand("optconf_rx4410e: {rc}: File too large\n"), result.err);
  // Only a save that succeeds removes the backup, its copy of the settings
  // file as it still is.
  auto expected = before;
  expected["/inf/kxrx4410erc.old"] = before.at("/inf/kxrx4410erc");
  EXPECT_EQ(expected, tree_->Snapshot());
}

}  // namespace
