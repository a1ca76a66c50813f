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

// The model trees are made below this root, so it is part of each path that replaces a mark in the
// expected messages, and its length decides whether WriteFailureKeepsTheOldFile can run.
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

// Gives each test its own directory of program names and a fresh model tree. A test changes the
// tree if it needs to, takes a snapshot, calls Run, and compares the result with texts whose paths
// Expand has filled in.
class OptconfProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both links lead to the same program, which takes its model from the name it is started
    // under. The first name carries the model key rx4410e; the second has none and serves the
    // cases that are refused for that.
    for (const char* name : {"optconf_rx4410e", "optconf"}) {
      // A failure here ends SetUp before the tree is made. The test body is then skipped, but
      // TearDown still runs.
      ASSERT_EQ(0, symlink(KX_TEST_PROGRAM, bin_.Join(name).c_str()));
    }
    ResetTree();
  }
  // Puts the tree back to the sample state, so that a file unlinked or rewritten for one case does
  // not reach the next. The new object is built before the assignment destroys the old one, and
  // both use the same root and model.
  void ResetTree() { tree_ = std::make_unique<ModelTree>(kRoot, "rx4410e", TreeSample::kOptions); }
  void TearDown() override {
    // The pointer is still null when SetUp stopped at a link.
    if (tree_) tree_->Remove();
  }

  ProcessResult Run(const std::string& name, const std::vector<std::string>& args) {
    // The name goes in twice, as the path of the link to start and by itself; args holds only what
    // follows the program's name. The expected messages begin with the bare name, not with the
    // path of the temporary directory.
    return RunProcess(bin_.Join(name), name, args);
  }
  // Fills in the tree's paths.
  std::string Expand(std::string text) const {
    // Only the mark itself is replaced, so "{rc}.old" becomes the path of the settings file's
    // backup. A text without marks comes back unchanged, which lets every expected text go through
    // here.
    for (const auto& [mark, path] :
         {std::pair<std::string, std::string>{"{func}", tree_->Path(TreeFile::kFuncFile)},
          {"{rc}", tree_->Path(TreeFile::kRcFile)}}) {
      // Messages can name the same file twice, so the search goes on until no mark is left. It
      // starts from the beginning each time; a path must therefore not contain the mark it
      // replaces, or the loop would not end.
      for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), path);
    }
    return text;
  }

  TempDir bin_;
  // A pointer because ResetTree replaces the whole tree between the cases of one test.
  std::unique_ptr<ModelTree> tree_;
};

// Every switch of the option table, in its order, and -rcfile.
constexpr char kSwitchList[] =
    "-copy, -cutlabel, -cutend, -trimtape, -compress, -brit, -cont, -half, -mirro, -rotate, "
    "-peeler, -quality, -reso, -feed, -media, -collate and -rcfile";

// Each refusal: the numbered message and its status as they always were,
// then one line with the program's name that says what is accepted.
TEST_F(OptconfProcessTest, EndingsBeforeTheSave) {
  // Some rows hold two errors at once to fix which one is reported. "no settings file, odd count"
  // also lacks the value of -copy, yet ends with 1 and not 2: the settings file is read before the
  // pairs are checked. "section name of 32" shows the same with status 5. In "unknown switch" a
  // valid "-copy 2" comes first, and still nothing of it may be saved.
  static const struct {
    // Names the row in a failure message; the loop runs all rows in one test.
    const char* what;
    // Changes the fresh tree before the run; null leaves it as the sample has it.
    std::function<void(const ModelTree&)> prepare;
    const char* program;
    std::vector<std::string> args;
    // 0 for the help and the listing, 1 for a file that cannot be opened, 2 for arguments that are
    // not understood, 5 for a bad section header in the settings file, 11 for a choice the model
    // does not allow and 12 for a number outside the range.
    int status;
    // Can point into kFullListing, which lives as long as the program, so the pointer stays good
    // for this static table.
    const char* out;
    // A string and not a pointer, since the "unknown switch" row joins its text with kSwitchList
    // when the table is built. Control bytes of an argument are expected as "?": the value "x\x07"
    // is shown as "x?", and in the printer name only the escape byte changes, giving "Q?[2J".
    std::string err;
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
      {"-P without a printer",
       nullptr,
       "optconf_rx4410e",
       {"-P"},
       2,
       "",
       "Error: invalid option !!\n"
       "optconf_rx4410e: -P: a printer name must follow it\n"},
      {"one argument",
       nullptr,
       "optconf_rx4410e",
       {"--version"},
       2,
       "",
       "Error: invalid option !!\n"
       "optconf_rx4410e: --version: the arguments start with -P and a printer name; -h alone "
       "shows the help\n"},
      {"-h and more",
       nullptr,
       "optconf_rx4410e",
       {"-h", "RX-4410E"},
       2,
       "",
       "Error: -h RX-4410E :invalid option !!\n"
       "optconf_rx4410e: -h RX-4410E: the arguments start with -P and a printer name; -h alone "
       "shows the help\n"},
      {"not -P",
       nullptr,
       "optconf_rx4410e",
       {"-p", "RX-4410E", "-copy", "2"},
       2,
       "",
       "Error: -p RX-4410E :invalid option !!\n"
       "optconf_rx4410e: -p RX-4410E: the arguments start with -P and a printer name; -h alone "
       "shows the help\n"},
      {"-P forgotten",
       nullptr,
       "optconf_rx4410e",
       {"-copy", "2"},
       2,
       "",
       "Error: -copy 2 :invalid option !!\n"
       "optconf_rx4410e: -copy 2: the arguments start with -P and a printer name; -h alone "
       "shows the help\n"},
      {"-P with more",
       nullptr,
       "optconf_rx4410e",
       {"-PX", "RX-4410E"},
       2,
       "",
       "Error: -PX RX-4410E :invalid option !!\n"
       "optconf_rx4410e: -PX RX-4410E: the arguments start with -P and a printer name; -h alone "
       "shows the help\n"},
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
      {"missing value",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-copy", "2", "-cutend"},
       2,
       "",
       "Error: invalid option !!\n"
       "optconf_rx4410e: -cutend: a value must follow it\n"},
      {"missing value of -rcfile",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-rcfile"},
       2,
       "",
       "Error: invalid option !!\n"
       "optconf_rx4410e: -rcfile: a value must follow it\n"},
      {"value without a switch",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-copy", "2", "3"},
       2,
       "",
       "Error: invalid option !!\n"
       "optconf_rx4410e: 3: no such switch, and no value follows it\n"},
      {"unknown switch",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-copy", "2", "-Copy", "3"},
       2,
       "",
       std::string("Error: -Copy 3 :invalid option !!\n"
                   "optconf_rx4410e: -Copy 3: no such switch; the switches are ") +
           kSwitchList + "\n"},
      {"wrong-case choice",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-cutend", "off"},
       2,
       "",
       "Error: -cutend off :invalid option !!\n"
       "optconf_rx4410e: -cutend off: the choices are OFF and ON\n"},
      {"choice only the function file's comment names",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-half", "Binary"},
       2,
       "",
       "Error: -half Binary :invalid option !!\n"
       "optconf_rx4410e: -half Binary: the choices are ERROR and DITHER\n"},
      {"unknown media",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-media", "57x1"},
       2,
       "",
       "Error: -media 57x1 :invalid option !!\n"
       "optconf_rx4410e: -media 57x1: no media size or label has this name; run optconf_rx4410e "
       "-P RX-4410E to list the media sizes\n"},
      {"prohibited",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-media", "57X1"},
       11,
       "",
       "Error: -media 57X1 :prohibited item is selected !!\n"
       "optconf_rx4410e: -media 57X1: this model allows only 30x30, 40x40 and 50x30, and its "
       "labels\n"},
      {"prohibited choice",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-half", "BINARY"},
       11,
       "",
       "Error: -half BINARY :prohibited item is selected !!\n"
       "optconf_rx4410e: -half BINARY: this model allows only ERROR and DITHER\n"},
      {"setting the function file leaves without a choice",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-mirro", "ON"},
       11,
       "",
       "Error: -mirro ON :prohibited item is selected !!\n"
       "optconf_rx4410e: -mirro ON: this model allows no choice of it\n"},
      {"out of range",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-brit", "-6"},
       12,
       "",
       "Error: -brit -6 :out of setting range !!\n"
       "optconf_rx4410e: -brit -6: a whole number from -5 to 5\n"},
      {"not a whole number",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-copy", "3abc"},
       12,
       "",
       "Error: -copy 3abc :out of setting range !!\n"
       "optconf_rx4410e: -copy 3abc: a whole number from 1 to 999\n"},
      {"a decimal",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-brit", "1.5"},
       12,
       "",
       "Error: -brit 1.5 :out of setting range !!\n"
       "optconf_rx4410e: -brit 1.5: a whole number from -5 to 5\n"},
      {"a range the function file does not give",
       nullptr,
       "optconf_rx4410e",
       {"-P", "RX-4410E", "-feed", "1"},
       12,
       "",
       "Error: -feed 1 :out of setting range !!\n"
       "optconf_rx4410e: -feed 1: a whole number from 0 to 0\n"},
      {"control bytes of the value and the printer",
       nullptr,
       "optconf_rx4410e",
       {"-P", "Q\x1B[2J", "-media", "x\x07"},
       2,
       "",
       "Error: -media x? :invalid option !!\n"
       "optconf_rx4410e: -media x?: no media size or label has this name; run optconf_rx4410e "
       "-P Q?[2J to list the media sizes\n"},
  };
  for (const auto& c : kCases) {
    ResetTree();
    if (c.prepare) c.prepare(*tree_);
    // Taken after prepare, so that the row's own change to the tree is not counted as one made by
    // the run.
    const auto before = tree_->Snapshot();
    const ProcessResult result = Run(c.program, c.args);
    // These checks do not stop the loop: a row that fails still shows all its differences, and the
    // rows after it still run.
    EXPECT_EQ(c.status, result.status) << c.what;
    EXPECT_EQ(Expand(c.out), result.out) << c.what;
    EXPECT_EQ(Expand(c.err), result.err) << c.what;
    // Holds for the runs with status 0 as well: the help and the listing write nothing to the
    // tree.
    EXPECT_EQ(before, tree_->Snapshot()) << c.what;
  }
}

// One run with three pairs. -copy is given twice and the later value, 7, is the one saved. The
// label is chosen by its name, one argument with a space in it, but the file gets its identifier.
TEST_F(OptconfProcessTest, Success) {
  const ProcessResult result = Run(
      "optconf_rx4410e", {"-P", "RX-4410E", "-copy", "5", "-media", "Long Label", "-copy", "7"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("", result.out);
  EXPECT_EQ("", result.err);
  // The whole file is compared, so this also shows that the settings not named in the arguments
  // keep their defaults.
  EXPECT_EQ(RcText("rx4410e", {{"Copies", "7"}, {"MediaSize", kLongLabelId}}),
            tree_->Read(TreeFile::kRcFile));
  // Under a common umask of 022 a newly created file would end up as 0644, so the mode cannot be
  // left to plain file creation.
  EXPECT_EQ(0666u, FileMode(tree_->Path(TreeFile::kRcFile)));
  // The backup made for the save, the settings file's name with ".old", must be gone once the save
  // has worked.
  EXPECT_EQ((std::vector<std::string>{"kxrx4410efunc", "kxrx4410erc"}),
            ListDir(tree_->Directory() + "/inf"));
}

TEST_F(OptconfProcessTest, BackupThatCannotBeMade) {
  // A directory stands where the backup should go. The "keep" inside makes sure it is not empty,
  // so it can neither be replaced by a rename nor removed by rmdir. Unlike permission bits, this
  // also stops a run as root.
  MakeDirs(tree_->Path(TreeFile::kRcFile) + ".old/keep");
  // Includes the directory just made, which must survive the run too.
  const auto before = tree_->Snapshot();
  const ProcessResult result = Run("optconf_rx4410e", {"-P", "RX-4410E", "-copy", "2"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.out);
  // The message names the backup and not the settings file, which shows at which step the save
  // stopped.
  EXPECT_EQ(Expand("Error: {rc}.old :cannot open file !!\n"
                   "optconf_rx4410e: {rc}.old: Is a directory\n"),
            result.err);
  // Without a backup the save does not go on: the settings file still has its old contents.
  EXPECT_EQ(before, tree_->Snapshot());
}

TEST_F(OptconfProcessTest, WriteFailureKeepsTheOldFile) {
  // The limit lets the error message through (it goes to a file too) and
  // the backup, a copy of the short settings file, but not the new
  // settings file.
  const std::string message = Expand("Error: {rc} :cannot open file !!\n");
  // The fixed words of the message are 29 bytes, so with the path and the 8 added here the limit
  // is above 37 for any root. The settings file written next has 19 bytes, and its copy fits.
  const rlim_t limit = message.size() + 8;
  // A settings file in its full normal form would already be too long for the limit when it is
  // copied, and the run would end at the backup instead of at the new file.
  tree_->Write(TreeFile::kRcFile, "[rx4410e]\nCopies=1\n", 0666);
  // From this length on the new settings file would fit under the limit as well, and the save
  // would succeed. The test then has nothing to show, so it is skipped rather than failed.
  if (limit >= RcText("rx4410e").size()) {
    GTEST_SKIP() << "the test root's path is too long for the file-size limit to tell the "
                    "message from the settings file";
  }
  const auto before = tree_->Snapshot();
  rlimit saved{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  rlimit tiny = saved;
  // Only the soft limit is lowered. A process without privileges may raise that again up to the
  // hard limit, but it could not get a lowered hard limit back.
  tiny.rlim_cur = limit;
  // The started program inherits the limit, but this process is bound by it too, so nothing except
  // the run stands between here and the restoring call.
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &tiny));
  const ProcessResult result = Run("optconf_rx4410e", {"-P", "RX-4410E", "-copy", "2"});
  // Restored before the results are checked, so that whatever the test program writes to files
  // from here on is not cut short.
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));

  // Exceeding the limit also raises SIGXFSZ, which by default kills the process. An ordinary
  // status of 1 shows that the run got past the signal and handled the failed write as an error.
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.out);
  EXPECT_EQ(message + Expand("optconf_rx4410e: {rc}: File too large\n"), result.err);
  // The short settings file is still there with its contents and mode, and neither the backup nor
  // a partly written new file is left in the tree.
  EXPECT_EQ(before, tree_->Snapshot());
}

}  // namespace
