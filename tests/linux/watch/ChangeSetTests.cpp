// What a change set keeps as marks are made, merged from another set, taken
// back and cleared, and which files it then names and covers: the seam
// between the watch and the collector, where a mark lost is a file not
// collected and a mark too many only one more look.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ChangeSet.h"

namespace {

// The set in one line: "everything (reason)" first when it is, then each
// directory marked ("." for the root) with "listing", "subtree" and the
// names of its files marked, "; " between directories.
std::string Described(const ChangeSet& changes) {
    // Stays empty just when there is neither a reason nor a marked directory, which the table test
    // uses to tell what IsEmpty should answer.
    std::string out;
    if (changes.IsEverything()) out = std::string("everything (") + ReasonName(changes.Everything()) + ")";
    // The expected texts rely on directories coming in ascending order with the root's empty path
    // first, whatever order they were marked in.
    for (const auto& [directory, change] : changes.Directories()) {
        if (!out.empty()) out += "; ";
        out += (directory.empty() ? "." : directory) + ":";
        if (change.listing) out += " listing";
        if (change.subtree) out += " subtree";
        for (const std::string& file : change.files) out += " " + file;
    }
    return out;
}

// Files a case asks about: one in the root, two in d, one below d, and one
// in a sibling of d whose name begins with d's.
const std::vector<std::string> kFiles = {"a", "d/a", "d/b", "d/e/a", "dd/a"};

// Lists the files in the order of kFiles, not of marking, so the expected names must follow that
// order too.
std::string Named(const ChangeSet& changes) {
    std::string named;
    // Names leaves the everything state out: a set that is everything and has no marks gives an
    // empty string here.
    for (const std::string& file : kFiles)
        if (changes.Names(file)) named += (named.empty() ? "" : " ") + file;
    return named;
}

// Turns answers into text, so that a case making several calls can return them in one string, such
// as "true true".
std::string Said(bool answer) { return answer ? "true" : "false"; }

// One row of the table: marks runs on a fresh set, and the three strings after it are what
// Described, Named and the step's own answers must then equal.
struct Case {
    const char* rule;
    // Makes the marks; returns what the calls that answer said, if any.
    std::function<std::string(ChangeSet&)> marks;
    // Also decides the IsEmpty check: an empty string here means that the set must report itself
    // empty.
    const char* holds;
    const char* names;  // of kFiles
    const char* said;
};

TEST(ChangeSet, KeepsWhatItsMarksMergesTakingBackAndClearingSay) {
    using R = EverythingReason;
    const Case cases[] = {
        // Marks.
        {"a file's mark names that file alone",
         [](ChangeSet& c) {
             c.MarkFile("d", "a");
             return "";
         },
         "d: a", "d/a", ""},
        {"a file of the root is marked in the root",
         [](ChangeSet& c) {
             c.MarkFile("", "a");
             return "";
         },
         ".: a", "a", ""},
        {"a listing names no file",
         [](ChangeSet& c) {
             // The directory gets an entry although no file is named, so a set can be non-empty
             // and still name nothing.
             c.MarkListing("d");
             return "";
         },
         "d: listing", "", ""},
        {"a subtree names every file at or below it, not one of a sibling whose name begins with its own",
         [](ChangeSet& c) {
             c.MarkSubtree("d");
             return "";
         },
         "d: subtree", "d/a d/b d/e/a", ""},
        {"the root's subtree names every file",
         [](ChangeSet& c) {
             c.MarkSubtree("");
             return "";
         },
         ".: subtree", "a d/a d/b d/e/a dd/a", ""},
        {"marks of one directory add up",
         [](ChangeSet& c) {
             // The three marks share one entry. The listing made between the files prints first
             // because Described writes the flags before the names.
             c.MarkFile("d", "a");
             c.MarkListing("d");
             c.MarkFile("d", "b");
             return "";
         },
         "d: listing a b", "d/a d/b", ""},
        {"everything keeps the first reason",
         [](ChangeSet& c) {
             c.MarkEverything(R::overflow);
             c.MarkEverything(R::limit);
             return "";
         },
         "everything (overflow)", "", ""},
        {"everything keeps the marks made beside it",
         [](ChangeSet& c) {
             // Here Names and Covers part: only d/a is named, while all five of kFiles are
             // covered.
             c.MarkFile("d", "a");
             c.MarkEverything(R::polled);
             return "";
         },
         "everything (polled); d: a", "d/a", ""},

        // Merges.
        {"a merge adds the other's files to a directory's own, and directories this one had not",
         [](ChangeSet& c) {
             c.MarkFile("d", "a");
             ChangeSet other;
             other.MarkFile("d", "b");
             other.MarkListing("e");
             c.Merge(other);
             return "";
         },
         "d: a b; e: listing", "d/a d/b", ""},
        {"a merge keeps a listing or a subtree that either side had",
         [](ChangeSet& c) {
             // The flags are crossed on purpose: d has its listing here and its subtree in other,
             // e the reverse, so a merge that copied either side's flags over the other's would
             // fail.
             c.MarkListing("d");
             c.MarkSubtree("e");
             ChangeSet other;
             other.MarkSubtree("d");
             other.MarkListing("e");
             c.Merge(other);
             return "";
         },
         "d: listing subtree; e: listing subtree", "d/a d/b d/e/a", ""},
        {"a merge keeps this side's reason over the other's",
         [](ChangeSet& c) {
             c.MarkEverything(R::overflow);
             ChangeSet other;
             other.MarkEverything(R::limit);
             c.Merge(other);
             return "";
         },
         "everything (overflow)", "", ""},
        {"a merge takes the other's reason where this side has none, with its marks",
         [](ChangeSet& c) {
             c.MarkFile("d", "a");
             ChangeSet other;
             other.MarkEverything(R::mountChanged);
             other.MarkFile("", "a");
             c.Merge(other);
             return "";
         },
         "everything (mount changed); .: a; d: a", "a d/a", ""},
        {"a merge of an empty set changes nothing",
         [](ChangeSet& c) {
             c.MarkFile("d", "a");
             c.Merge(ChangeSet());
             return "";
         },
         "d: a", "d/a", ""},

        // Taking back a file's own mark.
        {"taking back the only mark of a directory leaves nothing",
         [](ChangeSet& c) {
             // The entry has to go with its last mark; left behind, it would print as "d:" and
             // keep the set from being empty.
             c.MarkFile("d", "a");
             return Said(c.UnmarkFile("d/a"));
         },
         "", "", "true"},
        {"taking back a file of the root",
         [](ChangeSet& c) {
             // MarkFile takes directory and name apart, UnmarkFile one relative path. "a" means
             // the root's file, so the file of the same name in d keeps its mark.
             c.MarkFile("", "a");
             c.MarkFile("d", "a");
             return Said(c.UnmarkFile("a"));
         },
         "d: a", "d/a", "true"},
        {"taking back one file's mark keeps the others and the directory's listing",
         [](ChangeSet& c) {
             c.MarkFile("d", "a");
             c.MarkFile("d", "b");
             c.MarkListing("d");
             return Said(c.UnmarkFile("d/a"));
         },
         "d: listing b", "d/b", "true"},
        {"taking back a directory's last file keeps its listing or its subtree",
         [](ChangeSet& c) {
             c.MarkFile("d", "a");
             c.MarkListing("d");
             c.MarkFile("e", "a");
             c.MarkSubtree("e");
             // The operands of + may be evaluated in either order; the calls touch different
             // directories, so the result is the same.
             return Said(c.UnmarkFile("d/a")) + " " + Said(c.UnmarkFile("e/a"));
         },
         "d: listing; e: subtree", "", "true true"},
        {"a file taken back below a subtree is named by the subtree still",
         [](ChangeSet& c) {
             // UnmarkFile answers true and the entry d/e goes, yet d/e/a is still named: the
             // answer tells of the file's own mark, not of whether the file is still named.
             c.MarkSubtree("d");
             c.MarkFile("d/e", "a");
             return Said(c.UnmarkFile("d/e/a"));
         },
         "d: subtree", "d/a d/b d/e/a", "true"},
        {"taking back what was never marked says so and changes nothing",
         [](ChangeSet& c) {
             c.MarkFile("d", "a");
             c.MarkSubtree("e");
             // Four ways to miss: another file of a marked directory, a directory without an
             // entry, a file under a subtree without its own mark, and a path below a directory
             // that has only a file mark.
             return Said(c.UnmarkFile("d/b")) + " " + Said(c.UnmarkFile("a")) + " " + Said(c.UnmarkFile("e/a")) + " " +
                    Said(c.UnmarkFile("d/e/a"));
         },
         "d: a; e: subtree", "d/a", "false false false false"},
        {"taking back under everything leaves everything",
         [](ChangeSet& c) {
             c.MarkEverything(R::overflow);
             c.MarkFile("d", "a");
             // True because d/a had a mark of its own beside the reason; removing it also removes
             // the entry d.
             return Said(c.UnmarkFile("d/a"));
         },
         "everything (overflow)", "", "true"},

        // Clearing.
        {"clearing forgets every mark and the reason, so that the next reason is the first",
         [](ChangeSet& c) {
             c.MarkEverything(R::overflow);
             c.MarkFile("d", "a");
             c.MarkSubtree("");
             c.Clear();
             // Asked before the next mark, which would make the set non-empty again.
             const std::string empty = Said(c.IsEmpty());
             // Since the first reason wins, limit can show up only if Clear dropped overflow.
             c.MarkEverything(R::limit);
             return empty;
         },
         "everything (limit)", "", "true"},
    };
    for (const Case& c : cases) {
        // A new set for each row, so no mark or reason carries over from the row before.
        ChangeSet changes;
        const std::string said = c.marks(changes);
        EXPECT_EQ(Described(changes), c.holds) << c.rule;
        EXPECT_EQ(Named(changes), c.names) << c.rule;
        EXPECT_EQ(said, c.said) << c.rule;
        EXPECT_EQ(changes.IsEmpty(), std::string(c.holds).empty()) << c.rule;
        // Everything covers every file; otherwise a set covers what it names.
        for (const std::string& file : kFiles)
            EXPECT_EQ(changes.Covers(file), changes.IsEverything() || changes.Names(file)) << c.rule << ": " << file;
    }
}

TEST(ChangeSet, JoinsAndPartsRelativePathsWithTheRootAsTheEmptyPath) {
    const struct {
        const char* directory;
        const char* name;
        const char* relative;
    } cases[] = {
        {"", "a", "a"},
        {"d", "a", "d/a"},
        {"d/e", "a", "d/e/a"},
    };
    // Checks both directions on each row: "d/e" and "a" join to "d/e/a", whose parent is "d/e"
    // again, so the split is at the last slash. For the root no slash is added, and a path without
    // one has the empty parent.
    for (const auto& c : cases) {
        EXPECT_EQ(JoinRelative(c.directory, c.name), c.relative);
        EXPECT_EQ(ParentOfRelative(c.relative), c.directory) << c.relative;
    }
}

}  // namespace
