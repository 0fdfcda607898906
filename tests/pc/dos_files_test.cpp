/*
 * Checks the DOS file searches against real files in a temporary current directory. A search
 * starts with dos_find_first and goes on with dos_find_next on the same state until a code other
 * than 0 comes back. The tests pin down which files the attribute bits let in, the order of the
 * names, and how DOS paths map to host paths.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class DosFiles : public ::testing::Test {
  protected:
    void SetUp() override { pc_reset_for_tests(); }
    static void touch(const std::string& name) {
        std::FILE* f = std::fopen(name.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // One byte of content, which the size check in ReadOnlyFilesAreFoundAndMarked relies on.
        std::fputs("x", f);
        std::fclose(f);
    }
    // Passes out the first call's code, since an empty list alone does not tell 2 (file not found)
    // from 3 (path not found).
    static std::vector<std::string> find_all(const char* pattern, uint8_t attrs, int& first) {
        std::vector<std::string> names;
        DosFindState st;
        DosFindEntry e;
        first = dos_find_first(pattern, attrs, st, e);
        for (int rc = first; rc == 0; rc = dos_find_next(st, e)) names.push_back(e.name);
        return names;
    }
    TempCurrentDir temp_{"tavrek-dos"};
    // Initialised from temp_, so it must stay declared after it.
    fs::path dir_ = temp_.path();
};

TEST_F(DosFiles, WildcardsIgnoreCaseAndHiddenNeedsAsking) {
    touch("RUN1.SIM");
    touch("run2.sim");
    touch("Other.txt");
    touch(".secret.sim");
    fs::create_directory("sub.sim");
    int rc = 0;
    EXPECT_EQ(find_all("*.SIM", 0, rc), (std::vector<std::string>{"RUN1.SIM", "run2.sim"}));
    EXPECT_EQ(find_all("*.sim", dos_attr::hidden, rc),
              (std::vector<std::string>{".secret.sim", "RUN1.SIM", "run2.sim"}));
    EXPECT_EQ(find_all("*.sim", dos_attr::directory, rc),
              (std::vector<std::string>{"RUN1.SIM", "run2.sim", "sub.sim"}));
    EXPECT_EQ(find_all("RUN?.SIM", 0, rc), (std::vector<std::string>{"RUN1.SIM", "run2.sim"}));
    EXPECT_EQ(find_all("*.OUT", 0, rc), std::vector<std::string>{});
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(find_all("NOSUCH\\*.SIM", 0, rc), std::vector<std::string>{});
    EXPECT_EQ(rc, 3);
}

TEST_F(DosFiles, ReadOnlyFilesAreFoundAndMarked) {
    touch("LOCKED.SIM");
    ASSERT_EQ(chmod("LOCKED.SIM", 0444), 0);
    DosFindState st;
    DosFindEntry e;
    ASSERT_EQ(dos_find_first("locked.sim", 0, st, e), 0);
    EXPECT_EQ(e.name, "LOCKED.SIM");
    EXPECT_TRUE(e.attr & dos_attr::read_only);
    EXPECT_EQ(e.size, 1u);
    // 18 is the DOS code for no more files.
    EXPECT_EQ(dos_find_next(st, e), 18);
    touch(".HIDDEN");
    EXPECT_TRUE(dos_file_exists(".hidden"));
    EXPECT_TRUE(dos_file_exists("LOCKED.SIM"));
    EXPECT_FALSE(dos_file_exists("GONE.SIM"));
}

TEST_F(DosFiles, AllTwentyFiveMatchesInNameOrderThroughAnAbsolutePath) {
    for (int i = 0; i < 25; ++i) {
        char name[16];
        // Created from F24 down to F00, so creation order cannot pass for name order.
        std::snprintf(name, sizeof name, "F%02d.SIM", 24 - i);
        touch(name);
    }
    std::string dos_dir = dos_current_dir(0);
    ASSERT_FALSE(dos_dir.empty());
    EXPECT_EQ(dos_dir.find('/'), std::string::npos);
    // Drives count from A as 0, so 2 is C.
    EXPECT_EQ(dos_current_drive(), 2);
    std::string pattern = "C:\\" + dos_dir + "\\*.SIM";
    int rc = 0;
    std::vector<std::string> names = find_all(pattern.c_str(), 0, rc);
    ASSERT_EQ(names.size(), 25u);
    EXPECT_EQ(names.front(), "F00.SIM");
    EXPECT_EQ(names.back(), "F24.SIM");
    // The host path carries the name as stored on disk, not as the caller typed it.
    EXPECT_EQ(dos_to_host_path(("C:\\" + dos_dir + "\\f03.sim").c_str()),
              (dir_ / "F03.SIM").string());
}

}  // namespace
