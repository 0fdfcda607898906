#include "pc/printer/printer_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class PrinterSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(testing::TempDir()) /
              ("printer_sink_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    std::string read_all(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
};

TEST_F(PrinterSinkTest, CreatesTheRawFileOnlyWithTheFirstByteAndAppends) {
    const fs::path raw = dir / "lpt1.prn";
    {
        PrinterSink sink(raw.string());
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
        PrinterSink again(raw.string());
        again.byte('Z', 0);
    }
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
    PrinterSink sink((dir / "missing" / "lpt1.prn").string());
    sink.byte('x', 0);
    sink.byte('y', 0);
    sink.finish();
    EXPECT_TRUE(sink.failed());
}

}  // namespace
