// Which reparse points the scan treats as links, by the tags that Windows
// and its file system filters put on them.
#include <gtest/gtest.h>

#include "ReparseTags.h"

namespace {

TEST(ReparsePoints, OnlyNameSurrogatesAndUntaggedOnesAreLinks) {
    const struct {
        const char* what;
        DWORD attributes;
        DWORD tag;
        bool link;
    } cases[] = {
        {"symbolic link", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, true},
        {"junction or mount point", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_MOUNT_POINT,
         true},
        {"sync client placeholder", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 0x9000001Au, false},
        {"deduplicated file", FILE_ATTRIBUTE_REPARSE_POINT, 0x80000013u, false},
        {"projected folder", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 0x9000001Cu, false},
        {"single-instance storage", FILE_ATTRIBUTE_REPARSE_POINT, 0x80000007u, false},
        // The reserved tag, as wine reports a directory link.
        {"reparse point without a tag", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 0, true},
        // Without the attribute, what the search left in the tag field means nothing.
        {"plain directory", FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_SYMLINK, false},
        {"plain directory, tag field empty", FILE_ATTRIBUTE_DIRECTORY, 0, false},
        {"plain file, tag field empty", FILE_ATTRIBUTE_ARCHIVE, 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNameSurrogateLink(c.attributes, c.tag), c.link) << c.what;
}

}  // namespace
