// Whole screens against golden files: 25 rows of text (CP437 shown as UTF-8),
// then 25 rows of attributes. A mismatch writes <name>.actual beside the
// golden file; TAVREK_UPDATE_GOLDEN=1 rewrites the golden files instead.
// TAVREK_TEXTWIN_PNG=<file> also writes the screen as a picture to look at.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "pc/png/png_write.h"
#include "pc/render.h"
#include "textwin_fixture.h"

using namespace twtest;

namespace {

std::string golden_path(const std::string& name) {
    return std::string(TEXTWIN_GOLDEN_DIR) + "/" + name + ".txt";
}

std::string screen_dump() { return screen_text_utf8(true) + screen_attrs_hex(); }

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void write_png_if_asked() {
    const char* path = std::getenv("TAVREK_TEXTWIN_PNG");
    if (!path || !*path) return;
    ScreenImage image;
    render_screen(image, true, false);
    PngImage png;
    png.width = image.width;
    png.height = image.height;
    png.indices = image.pixels;
    for (const Rgb& c : image.palette) png.palette.push_back({c.r, c.g, c.b});
    std::string error;
    EXPECT_TRUE(png_write_indexed(path, png, error)) << error;
}

void expect_screen_matches(const std::string& name) {
    const std::string actual = screen_dump();
    const std::string path = golden_path(name);
    if (const char* update = std::getenv("TAVREK_UPDATE_GOLDEN"); update && *update == '1') {
        write_file(path, actual);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    if (golden.str() == actual) return;
    write_file(path + ".actual", actual);
    std::istringstream a(actual), g(golden.str());
    std::string al, gl;
    int line = 1;
    while (std::getline(g, gl) && std::getline(a, al) && al == gl) ++line;
    ADD_FAILURE() << name << ": screen differs from the golden file at line " << line
                  << "\n  golden: " << gl << "\n  actual: " << al << "\n(see " << path
                  << ".actual)";
}

using GoldenTest = TextWinTest;

// The dialogue's windows as the program stacks them: the banner, the
// charting-parameter window, and the answer window raised over both.
TEST_F(GoldenTest, OverlappingWindowsWithShadows) {
    win_word_wrap = 1;
    win_set_shadow(1, 8, 0, 0);
    TextWindow* banner =
        win_open(0, 0, 23, 78, 7, 1, 2, 15, 1, " TAVREK ", 14, 1, " Esc quits ", 15, 1);
    ASSERT_NE(banner, nullptr);
    win_printf(banner, 1, "\n\n\t              A Quality Assurance Training Tool:");
    win_printf(banner, 1,
               "\n\n\tRated intervals of two empirical-Bayes methods, shown against "
               "the true quality of a simulated process.");
    TextWindow* answer = win_open(12, 3, 4, 72, 1, 7, 1, 1, 7, " Answer ", 4, 7, "", 0, 0);
    ASSERT_NE(answer, nullptr);
    win_printf(answer, 1, "Keyboard or Batch input (K/B) ? ");
    TextWindow* params = win_open(4, 44, 9, 30, 0, 2, 1, 0, 2, " Parameters ", 15, 2, "", 0, 0);
    ASSERT_NE(params, nullptr);
    win_printf(params, 1, "Method\t: QMP\nDistribution\t: Poisson\nSeed\t: 1234\nWindow\t: 6");
    ASSERT_EQ(win_to_front(answer), 0);
    win_printf(answer, 1, "K\n");
    expect_screen_matches("overlapping_windows");
    write_png_if_asked();

    ASSERT_EQ(win_remove(params), 0);
    ASSERT_EQ(win_remove(answer), 0);
    expect_screen_matches("banner_alone");
}

}  // namespace
