// Directory services over the emulated DOS, in a scratch directory of the
// host: current directory of any length, listing, skipping, existence.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "textwin_fixture.h"

using namespace twtest;
namespace fs = std::filesystem;

namespace {

// The tests work with relative names, so they depend on the scratch directory being the current
// one for the life of the fixture.
class DirectoryTest : public TextWinTest {
  protected:
    static void touch(const std::string& name) { std::ofstream(name) << "x\n"; }

    // The picker's pattern for the current directory.
    static std::string pattern(const char* extension) {
        int16_t drive = 0;
        fs_current_drive(drive);
        const std::string dir = fs_current_dir(0);
        std::string p(1, static_cast<char>('A' + drive));
        // In the root the directory is empty and one backslash must do; elsewhere a second one
        // separates it from the pattern, as in C:\tmp\x\*.SIM.
        p += dir.empty() ? ":\\" : ":\\" + dir + "\\";
        return p + "*." + extension;
    }

    // The names in the order the DOS search returns them.
    static std::vector<std::string> search_order(const std::string& pat) {
        std::vector<std::string> names;
        DosFindState state;
        DosFindEntry entry;
        // A nonzero result ends the search. Names that begin with a dot are left out, so this list
        // can serve as the expected order for dir_list_files.
        for (int rc = dos_find_first(pat.c_str(), 0, state, entry); rc == 0;
             rc = dos_find_next(state, entry))
            if (entry.name[0] != '.') names.push_back(entry.name);
        return names;
    }

    TempCurrentDir temp_{"textwin-dir"};
    // Members are initialised in order of declaration, so temp_ has to stand before scratch, which
    // reads its path.
    fs::path scratch = temp_.path();
};

std::string expected_dir() {
    std::string cwd = fs::current_path().string();
    for (char& c : cwd)
        if (c == '/') c = '\\';
    // The leading separator is dropped, as fs_current_dir returns paths without it: /tmp/x becomes
    // tmp\x.
    return cwd.substr(1);
}

TEST_F(DirectoryTest, CurrentDirectoryOfAnyLength) {
    fs::path deep = scratch;
    // Six levels of 40 letters and a separator make 246 characters before the scratch path is even
    // counted, hence the check for more than 240.
    for (int i = 0; i < 6; ++i) deep /= std::string(40, static_cast<char>('a' + i));
    fs::create_directories(deep);
    fs::current_path(deep);
    const std::string want = expected_dir();
    ASSERT_GT(want.size(), 240u);

    int16_t drive = -1;
    fs_current_drive(drive);
    EXPECT_EQ(drive, 2);
    EXPECT_EQ(fs_current_dir(0), want);
    // Drive 0 means the current one and 3 means C, while fs_current_drive counts from 0 and gives
    // 2 for C.
    EXPECT_EQ(fs_current_dir(3), want);

    char small[64];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(fs_current_dir(0, small, sizeof small), -1);
    // On failure the buffer holds an empty string, not a path cut short.
    EXPECT_STREQ(small, "");
    std::vector<char> big(want.size() + 1, '#');
    EXPECT_EQ(fs_current_dir(0, big.data(), big.size()), 0);
    EXPECT_EQ(std::string(big.data()), want);
    // Room for the characters but not for the terminating zero, which must fail as well.
    std::vector<char> one_short(want.size(), '#');
    EXPECT_EQ(fs_current_dir(0, one_short.data(), one_short.size()), -1);

    // The listing works there too, with the full prefix.
    touch("deep.sim");
    std::vector<std::string> names;
    dir_list_files(pattern("SIM").c_str(), 20, 0, names, 0);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "C:\\" + want + "\\deep.sim");
}

TEST_F(DirectoryTest, ListsAtMostMaxOrdinaryFilesInSearchOrder) {
    for (int i = 0; i < 25; ++i) touch("run" + std::to_string(100 + i) + ".sim");
    touch(".hidden.sim");
    touch("other.txt");
    fs::create_directory("folder.sim");
    const std::string pat = pattern("SIM");
    const std::vector<std::string> order = search_order(pat);
    ASSERT_EQ(order.size(), 25u);
    // Cutting the five characters of "*.SIM" leaves drive and directory with the final backslash.
    const std::string prefix = pat.substr(0, pat.size() - 5);

    char* table[20] = {};
    std::vector<char> buffer(1300 + prefix.size() * 20);
    int16_t found = -1;
    dir_list_files(pat.c_str(), 20, 0, table, buffer.data(), buffer.size(), found, 0);
    ASSERT_EQ(found, 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(std::string(table[i]), prefix + order[i]) << i;

    struct Case {
        int skip, max, found;
    };
    // With 25 files, skipping 20 leaves 5 and skipping 30 leaves none; a maximum of 0 lists
    // nothing.
    static constexpr Case cases[] = {{5, 20, 20}, {20, 20, 5}, {30, 20, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skip " << c.skip << " max " << c.max);
        std::vector<std::string> names;
        dir_list_files(pat.c_str(), static_cast<int16_t>(c.max), static_cast<int16_t>(c.skip),
                       names, 0);
        ASSERT_EQ(names.size(), static_cast<size_t>(c.found));
        for (int i = 0; i < c.found; ++i) EXPECT_EQ(names[i], prefix + order[c.skip + i]);
        // The table form must report the same count as the vector form for the same skip and
        // maximum.
        dir_list_files(pat.c_str(), static_cast<int16_t>(c.max), static_cast<int16_t>(c.skip),
                       table, buffer.data(), buffer.size(), found, 0);
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(DirectoryTest, NamesThatDoNotFitTheBufferAreSkippedWhole) {
    const std::string long_name = std::string(200, 'l') + ".sim";
    for (const std::string& name : {std::string("a.sim"), long_name, std::string("bb.sim"),
                                    std::string("c.sim"), std::string("d.sim")})
        touch(name);
    const std::string pat = pattern("SIM");
    const std::string prefix = pat.substr(0, pat.size() - 5);
    const std::vector<std::string> order = search_order(pat);
    ASSERT_EQ(order.size(), 5u);

    // Exactly room for the four short names: the long one never fits,
    // wherever the search returns it, and the names after it still come.
    std::vector<std::string> want;
    size_t room = 0;
    for (const std::string& name : order) {
        if (name == long_name) continue;
        want.push_back(prefix + name);
        room += prefix.size() + name.size() + 1;
    }
    // The long name must not fit even into an empty buffer. The short entries take four prefixes
    // plus 25 bytes, the long one a prefix plus 205, so this holds while the prefix is shorter
    // than 60 characters.
    ASSERT_LT(room, prefix.size() + long_name.size() + 1);

    std::vector<char> buffer(room + 16, '#');
    char* table[20] = {};
    int16_t found = -1;
    // The call is told of room bytes only; the 16 behind them must keep their '#', which shows a
    // write past the stated size.
    dir_list_files(pat.c_str(), 20, 0, table, buffer.data(), room, found, 0);
    ASSERT_EQ(found, 4);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(std::string(table[i]), want[i]);
    for (size_t i = room; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << "canary " << i;
    // Slots after the last name found are left as they were.
    EXPECT_EQ(table[4], nullptr);

    // One byte less: the last short name no longer fits either.
    dir_list_files(pat.c_str(), 20, 0, table, buffer.data(), room - 1, found, 0);
    EXPECT_EQ(found, 3);

    // A buffer too small for any name lists none.
    dir_list_files(pat.c_str(), 20, 0, table, buffer.data(), prefix.size(), found, 0);
    EXPECT_EQ(found, 0);
}

TEST_F(DirectoryTest, RecursionCollectsSubdirectoriesFirst) {
    fs::create_directory("inner");
    touch("inner/deep.sim");
    touch("top.sim");
    std::vector<std::string> names;
    const std::string pat = pattern("SIM");
    const std::string prefix = pat.substr(0, pat.size() - 5);
    dir_list_files(pat.c_str(), 20, 0, names, 1);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], prefix + "inner\\deep.sim");
    EXPECT_EQ(names[1], prefix + "top.sim");
    // The vector still holds the two names of the call before, so this also shows that its
    // contents are replaced, not added to.
    dir_list_files(pat.c_str(), 20, 0, names, 0);
    EXPECT_EQ(names, std::vector<std::string>{prefix + "top.sim"});
}

TEST_F(DirectoryTest, FileExistsFindsHiddenAndReadOnlyFiles) {
    touch("plain.out");
    touch(".hidden.out");
    touch("locked.out");
    fs::permissions("locked.out", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory("folder.out");
    struct Case {
        const char* name;
        int16_t exists;
    };
    // Case does not matter in the name, a directory does not count as a file, and an empty name or
    // a null pointer gives 0.
    static constexpr Case cases[] = {
        {"plain.out", 1},  {"PLAIN.OUT", 1}, {".hidden.out", 1}, {"locked.out", 1}, {"none.out", 0},
        {"folder.out", 0}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(fs_file_exists(c.name), c.exists) << c.name;
    EXPECT_EQ(fs_file_exists(nullptr), 0);
}

}  // namespace
