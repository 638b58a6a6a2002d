/*
 * Tests automaticFileName, which joins the save folder, or the default folder when that is empty,
 * with the prefix, the number and ".jpg", and nextNumberText, which stops at the 32-bit limit.
 */
#include "ui/AutomaticName.h"

#include <gtest/gtest.h>

// The folder is joined with a "/" as it stands, so a trailing "/" gives "//" and a relative folder
// stays relative.
TEST(AutomaticFileName, FolderPrefixNumberAndSuffix) {
    const struct {
        const char *saveDir, *defaultFolder, *prefix, *number, *name;
    } cases[] = {
        {"", "/opt/vyx", "vyx", "1", "/opt/vyx/vyx1.jpg"},
        {"/home/u/pics", "/opt/vyx", "vyx", "12", "/home/u/pics/vyx12.jpg"},
        {"/", "/opt/vyx", "vyx", "3", "//vyx3.jpg"},                   // the root as the chooser returns it
        {"/data/out/", "/opt/vyx", "vyx", "1", "/data/out//vyx1.jpg"}, // typed with a trailing "/"
        {"shots", "/opt/vyx", "vyx", "1", "shots/vyx1.jpg"},           // relative: against the current folder
        {"/data", "/opt/vyx", "", "7", "/data/7.jpg"},
        {"", "/", "vyx", "2", "/vyx2.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(automaticFileName(c.saveDir, c.defaultFolder, c.prefix, c.number), QString(c.name))
            << c.name;
}

TEST(AutomaticFileName, NextNumberStopsAtTheLargest32BitNumber) {
    EXPECT_EQ(nextNumberText("1"), QString("2"));
    EXPECT_EQ(nextNumberText("9"), QString("10"));
    EXPECT_EQ(nextNumberText("2147483646"), QString("2147483647"));
    EXPECT_EQ(nextNumberText("2147483647"), std::nullopt);
}
