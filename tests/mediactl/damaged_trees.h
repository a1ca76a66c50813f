// The damaged model trees the tests of mediactl --check and --repair lay:
// a whole tree with one label, the damage of each kind of finding made to
// it, and the lines the check and the repair print for them.
#ifndef KX_TESTS_MEDIACTL_DAMAGED_TREES_H_
#define KX_TESTS_MEDIACTL_DAMAGED_TREES_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/model_tree.h"
#include "tests/support/test_support.h"

inline constexpr char kModel[] = "mk330";
inline constexpr char kProgram[] = "mediactl_mk330";
inline constexpr char kMissing[] = "(missing)";

// Identifiers of labels with names of four bytes.
inline constexpr char kKeep[] = "KxL041E01E00001";
inline constexpr char kHalf[] = "KxL041E01E00002";
inline constexpr char kGone[] = "KxL041E01E00003";
inline constexpr char kKept[] = "KxL041E01E00004";

inline constexpr char kToken[] = "0123456789abcdef";

inline std::string FuncLine(const std::string& id, const std::string& name) {
  return id + "/" + name + "\n";
}
inline std::string PaperInfLine(const std::string& id, const std::string& name) {
  return id + "/" + name + ":\t590\t354\n";
}
inline std::string ImagingLine(const std::string& id) {
  return id + "\t:\t4.25\t8.50\t137.48\t76.54\n";
}
inline std::string DimensionLine(const std::string& id) { return id + "\t:\t141.73\t85.04\n"; }
inline std::string Settings(const std::string& mediaSize) {
  return "[mk330]\nCopies=1\nMediaSize=" + mediaSize + "\nCutting=OFF\n";
}

// What a tree holds: the five label files (kMissing for one that is not
// there), other files of inf/ by their names there, and the labels whose
// tape record inf/customtape/ holds.
struct TreeText {
  std::map<TreeFile, std::string> files;
  std::map<std::string, std::pair<std::string, mode_t>> extra;
  std::vector<std::string> records;
  std::vector<std::pair<std::string, std::string>> links;  // a second name, the file in inf/

  std::string& operator[](TreeFile file) { return files[file]; }
  void AddLabel(const std::string& id, const std::string& name) {
    files[TreeFile::kFuncFile] += FuncLine(id, name);
    files[TreeFile::kPaperInfFile] += PaperInfLine(id, name);
    files[TreeFile::kImagingAreaFile] += ImagingLine(id);
    files[TreeFile::kPaperDimensionFile] += DimensionLine(id);
    records.push_back(name);
  }
};

// The whole tree every case starts from: the sample files and one label,
// Keep, chosen as the media size.
inline TreeText WholeTree() {
  TreeText tree;
  tree[TreeFile::kFuncFile] = kSampleFuncFile;
  tree[TreeFile::kPaperInfFile] = kSamplePaperInfFile;
  tree[TreeFile::kImagingAreaFile] = kSampleImagingAreaFile;
  tree[TreeFile::kPaperDimensionFile] = kSamplePaperDimensionFile;
  tree[TreeFile::kRcFile] = Settings(kKeep);
  tree.AddLabel(kKeep, "Keep");
  return tree;
}

inline ModelTree Lay(const std::string& root, const TreeText& text) {
  ModelTree tree(root, kModel, TreeSample::kLabelFiles);
  const std::string inf = tree.Directory() + "/inf/";
  for (const auto& [file, contents] : text.files) {
    if (contents == kMissing) {
      unlink(tree.Path(file).c_str());
    } else {
      tree.Write(file, contents);
    }
  }
  for (const auto& [name, file] : text.extra) WriteFile(inf + name, file.first, file.second);
  for (const std::string& name : text.records) WriteFile(inf + "customtape/" + name + ".bin", "");
  for (const auto& [name, file] : text.links) {
    EXPECT_EQ(0, link((inf + file).c_str(), (inf + name).c_str())) << name;
  }
  return tree;
}

using Edit = std::function<void(TreeText*)>;

// The parts of the cases.
inline void HalfLabel(TreeText* t) {
  (*t)[TreeFile::kFuncFile] += FuncLine(kHalf, "Half");
  (*t)[TreeFile::kPaperInfFile] += PaperInfLine(kHalf, "Half");
  (*t)[TreeFile::kRcFile] = Settings(kHalf);
  t->records.push_back("Half");
}
inline constexpr char kHalfLine[] =
    "half-label\tHalf\tKxL041E01E00002\tkxmk330func,paperinfmk330pt1\tImagingArea,PaperDimension\n";
inline void Unlisted(TreeText* t) {
  (*t)[TreeFile::kPaperInfFile] += PaperInfLine(kGone, "Gone");
  (*t)[TreeFile::kImagingAreaFile] += ImagingLine(kGone);
  (*t)[TreeFile::kPaperDimensionFile] += DimensionLine(kGone);
}
inline constexpr char kUnlistedLine[] =
    "unlisted\tKxL041E01E00003\tpaperinfmk330pt1,ImagingArea,PaperDimension\n";
inline void DuplicateName(TreeText* t) { t->AddLabel(kKept, "Keep"); }
inline void DuplicateId(TreeText* t) {
  (*t)[TreeFile::kFuncFile] += FuncLine(kKeep, "Kept");
  t->records.push_back("Kept");
}
inline void UnknownMediaSize(TreeText* t) { (*t)[TreeFile::kRcFile] = Settings("70x70"); }
inline void MissingRecord(TreeText* t) { t->records.clear(); }
inline void RestorableFile(TreeText* t) {
  t->extra["paperinfmk330pt1.$$$"] = {(*t)[TreeFile::kPaperInfFile], 0644};
  (*t)[TreeFile::kPaperInfFile] = kMissing;
}
inline constexpr char kRestorableLine[] = "missing-file\tpaperinfmk330pt1\tpaperinfmk330pt1.$$$\n";
inline void OurLeftovers(TreeText* t) {
  t->extra[std::string("kxmk330func.kxnew-") + kToken] = {"half written", 0600};
  // A record's temporary under its one name, and under a name of its own
  // as earlier builds wrote it.
  t->extra[std::string("customtape/") + kTapeRecordTemporary] = {"half", 0644};
  t->extra[std::string("customtape/Keep.bin.kxnew-") + kToken] = {"", 0600};
}
inline constexpr char kOurLeftoverLines[] =
    "leftover\tcustomtape/Keep.bin.kxnew-0123456789abcdef\ttemporary file of an interrupted "
    "change\n"
    "leftover\tcustomtape/kxrecord.kxnew\ttemporary file of an interrupted change\n"
    "leftover\tkxmk330func.kxnew-0123456789abcdef\ttemporary file of an interrupted change\n";
inline void CopiesBeside(TreeText* t) {
  t->extra["ImagingArea.$$$"] = {"", 0644};
  t->extra["kxmk330rc.old"] = {Settings("50x30"), 0644};
}
inline constexpr char kCopiesBesideLines[] =
    "leftover\tImagingArea.$$$\tan older tool's copy beside ImagingArea; which of the two is "
    "whole is for the administrator to judge\n"
    "leftover\tkxmk330rc.old\ta backup beside kxmk330rc; which of the two is whole is for the "
    "administrator to judge\n";
// A decided change of the settings file that a run that died left.
inline void PendingChange(TreeText* t) {
  const std::string temporary = std::string("kxmk330rc.kxnew-") + kToken;
  t->extra["kxlabels.commit"] = {"kx-label-change 1\nkxmk330rc " + temporary + "\nend\n", 0600};
  t->extra[temporary] = {Settings("30x30"), 0666};
}
inline void PendingChangeDone(TreeText* t) { (*t)[TreeFile::kRcFile] = Settings("30x30"); }
// One that leaves the settings naming no label.
inline void PendingUnknownMediaSize(TreeText* t) {
  PendingChange(t);
  t->extra[std::string("kxmk330rc.kxnew-") + kToken].first = Settings("70x70");
}
inline void DamagedRecord(TreeText* t) {
  t->extra["kxlabels.commit"] = {"not a change record\n", 0600};
}
inline void DamagedFuncLine(TreeText* t) {
  (*t)[TreeFile::kFuncFile] += "KxL0X1E01E00005/Bad\n";  // no identifier
}
inline void DamagedLines(TreeText* t) {
  DamagedFuncLine(t);
  (*t)[TreeFile::kPaperInfFile] += "KxL051E01E00006/Keep:\t590\t354\n";    // name of 4, not 5
  (*t)[TreeFile::kImagingAreaFile] += "KxL0a1E01E00007\t:\t1\t1\t1\t1\n";  // lower case
}
inline constexpr char kDamagedLines[] =
    "damaged-line\tkxmk330func\t6\n"
    "damaged-line\tpaperinfmk330pt1\t4\n"
    "damaged-line\tImagingArea\t3\n";

inline Edit All(std::vector<Edit> edits) {
  return [edits](TreeText* t) {
    for (const Edit& edit : edits) edit(t);
  };
}

inline void Whole(TreeText*) {}
inline void StandardMediaSize(TreeText* t) { (*t)[TreeFile::kRcFile] = Settings("50x30"); }

// The lines of OurLeftovers and CopiesBeside together, in the order of
// their names.
inline const std::string kAllLeftoverLines =
    "leftover\tImagingArea.$$$\tan older tool's copy beside ImagingArea; which of the two is "
    "whole is for the administrator to judge\n" +
    std::string(kOurLeftoverLines) +
    "leftover\tkxmk330rc.old\ta backup beside kxmk330rc; which of the two is whole is for the "
    "administrator to judge\n";

// Every kind of finding at once (a damaged change record rather than a
// pending change); a repair then changes nothing.
inline const std::string kEveryKind = std::string(kHalfLine) + kUnlistedLine +
                                      "duplicate-name\tKeep\n"
                                      "duplicate-identifier\tKxL041E01E00001\n"
                                      "unknown-media-size\t70x70\n"
                                      "missing-record\tKeep\n"
                                      "missing-record\tHalf\n"
                                      "missing-record\tKept\n" +
                                      kRestorableLine + kAllLeftoverLines +
                                      "damaged-change-record\n"
                                      "damaged-line\tkxmk330func\t9\n";

// Every kind a repair mends, and some it leaves; the pending change leaves
// a media size of no label, which only the check after it finds.
inline const std::string kRepairableCheck = std::string(kHalfLine) + kUnlistedLine +
                                            "duplicate-name\tKeep\n"
                                            "missing-record\tKeep\n"
                                            "missing-record\tHalf\n" +
                                            kRestorableLine + kAllLeftoverLines +
                                            "pending-change\n"
                                            "damaged-line\tkxmk330func\t8\n";
inline const std::string kRepairableRepair =
    "repaired\tleftover\tcustomtape/Keep.bin.kxnew-0123456789abcdef\ttemporary file of an "
    "interrupted change\n"
    "repaired\tleftover\tcustomtape/kxrecord.kxnew\ttemporary file of an interrupted change\n"
    "repaired\tleftover\tkxmk330func.kxnew-0123456789abcdef\ttemporary file of an interrupted "
    "change\n"
    "repaired\tpending-change\n"
    "repaired\t" +
    std::string(kRestorableLine) + "repaired\t" + kHalfLine + "repaired\t" + kUnlistedLine +
    "repaired\tunknown-media-size\t70x70\n"
    "duplicate-name\tKeep\n"
    "missing-record\tKeep\n" +
    kCopiesBesideLines + "damaged-line\tkxmk330func\t7\n";

// The lines of text that a repair leaves: those not marked "repaired".
inline std::string Remaining(const std::string& text) {
  std::string remaining;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start) + 1;
    const std::string line = text.substr(start, end - start);
    if (line.rfind("repaired\t", 0) != 0) remaining += line;
    start = end;
  }
  return remaining;
}

#endif  // KX_TESTS_MEDIACTL_DAMAGED_TREES_H_
