/*
 * Feeds a PrinterSink bytes and made-up microsecond times, then checks what it leaves on disk: a
 * raw file holding the bytes unchanged and numbered PNG pages beside it. Passing the time in by
 * hand lets the pause rule be tested to the microsecond without waiting. Each test works in a
 * temporary directory of its own, and the pages are read back through the PNG helpers, so what is
 * judged is the file and not the sink's memory.
 */
#include "pc/printer/printer_sink.h"

#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class PrinterSinkTest : public ::testing::Test {
  protected:
    std::string read_all(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    TempDir temp_{"printer-sink"};
    // Has to stay below temp_: members are initialised in the order of their declaration, and this
    // one reads temp_.
    fs::path dir = temp_.path();
};

TEST_F(PrinterSinkTest, CreatesTheRawFileOnlyWithTheFirstByteAndAppends) {
    const fs::path raw = dir / "lpt1.prn";
    {
        PrinterSink sink(raw.string());
        // Time passing with nothing printed must not create the file.
        sink.tick(5'000'000);
        EXPECT_FALSE(fs::exists(raw));
        sink.byte('A', 0);
        // Flushed at once: readable while the sink is still open.
        EXPECT_EQ(read_all(raw), "A");
        sink.byte(0x00, 1);
        sink.byte(0x1b, 2);
        sink.finish();
    }
    {
        // A second sink on the same path adds to what the first one left.
        PrinterSink again(raw.string());
        again.byte('Z', 0);
    }
    // The explicit length keeps the zero byte, at which a plain literal would end.
    EXPECT_EQ(read_all(raw), std::string("A\0\x1bZ", 4));
}

TEST_F(PrinterSinkTest, PathFromEnvironmentOrDefault) {
    ::unsetenv("TAVREK_PRINTER");
    EXPECT_EQ(PrinterSink::path_from_env(), "lpt1.prn");
    ::setenv("TAVREK_PRINTER", "out/printer.bin", 1);
    EXPECT_EQ(PrinterSink::path_from_env(), "out/printer.bin");
    ::unsetenv("TAVREK_PRINTER");
}

TEST_F(PrinterSinkTest, UnwritablePathLosesBytesWithoutFailingTheProgram) {
    // The directory "missing" is never made, so the raw file cannot be opened.
    PrinterSink sink((dir / "missing" / "lpt1.prn").string());
    sink.byte('x', 0);
    sink.byte('y', 0);
    sink.finish();
    EXPECT_TRUE(sink.failed());
}

void feed(PrinterSink& sink, const std::string& bytes, uint64_t now_us) {
    for (char c : bytes) sink.byte(static_cast<uint8_t>(c), now_us);
}

// Two dots at single density: columns 0 and 2 of the top pin row.
const std::string two_dots("\x1bK\x03\x00\x80\x00\x80", 7);

TEST_F(PrinterSinkTest, PageGoesBesideTheRawFileAsOneBitPngWithItsResolution) {
    const fs::path raw = dir / "lpt1.prn";
    // Takes number 001 before the sink starts, so its first page has to go to 002 and leave this
    // file alone.
    std::ofstream(dir / "lpt1-001.png") << "taken";
    PrinterSink sink(raw.string());
    testing::internal::CaptureStderr();
    // The question mark is the one unknown code of the message; the form feed ends the page
    // without a call of finish().
    feed(sink, two_dots + "?\f", 0);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string page = (dir / "lpt1-002.png").string();
    ASSERT_EQ(sink.pages(), std::vector<std::string>{page});
    EXPECT_EQ(said, "printer: dot-matrix page written to " + page +
                        " (60 x 72 dpi), 1 unknown printer code passed over\n");

    PngFileInfo info;
    std::string error;
    ASSERT_TRUE(png_read_info(page, info, error)) << error;
    EXPECT_EQ(info.bit_depth, 1);
    EXPECT_TRUE(info.palette);
    // PNG stores dots per metre: 60 / 0.0254 = 2362.2 and 72 / 0.0254 = 2834.6, both rounded.
    EXPECT_EQ(info.pixels_per_metre_x, 2362u);  // 60 dpi
    EXPECT_EQ(info.pixels_per_metre_y, 2835u);  // 72 dpi
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(png_read_rgb(page, w, h, rgb, error)) << error;
    // 8 inches at 60 dpi and 11 inches at 72 dpi.
    ASSERT_EQ(w, 480);
    ASSERT_EQ(h, 792);
    auto ink = [&](int x, int y) { return rgb[(static_cast<size_t>(y) * w + x) * 3] == 0; };
    EXPECT_TRUE(ink(0, 0));
    EXPECT_FALSE(ink(1, 0));
    EXPECT_TRUE(ink(2, 0));
    EXPECT_FALSE(ink(0, 1));
    EXPECT_FALSE(ink(479, 791));

    // The raw file keeps the bytes as they came.
    EXPECT_EQ(read_all(raw), two_dots + "?\f");
}

TEST_F(PrinterSinkTest, PauseOfMoreThanASecondOrTheEndFinishesThePage) {
    const fs::path raw = dir / "out.prn";
    PrinterSink sink(raw.string());
    feed(sink, two_dots, 5'000'000);
    // Exactly one second after the last byte is not yet a pause; one microsecond more is.
    sink.tick(6'000'000);
    EXPECT_TRUE(sink.pages().empty());
    sink.tick(6'000'001);
    ASSERT_EQ(sink.pages().size(), 1u);
    EXPECT_EQ(sink.pages()[0], (dir / "out-001.png").string());
    sink.tick(9'000'000);  // nothing new on the sheet
    feed(sink, two_dots, 9'000'000);
    sink.finish();
    // A second finish() must not write another page.
    sink.finish();
    ASSERT_EQ(sink.pages().size(), 2u);
    EXPECT_EQ(sink.pages()[1], (dir / "out-002.png").string());
}

}  // namespace
