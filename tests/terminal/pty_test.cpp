// The terminal host end to end on a pseudo-terminal: the demo program shows
// its text screen, switches to the graphics screen, which must arrive as a
// sixel image of the picture, and exits; libvterm then shows the terminal
// as the user would find it.
#include <gtest/gtest.h>

#include <pty.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

namespace {

class DemoOnPty {
  public:
    // A terminal of cols x rows cells of 8 x 16 pixels (of no stated pixel
    // size when it is larger than the pixel fields hold); the demo runs in
    // `dir` when one is given.
    explicit DemoOnPty(const char* graphics, unsigned cols = 80, unsigned rows = 25,
                       const std::string& dir = "") {
        struct winsize ws {};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        if (cols * 8 <= 0xFFFF && rows * 16 <= 0xFFFF) {
            ws.ws_xpixel = static_cast<unsigned short>(cols * 8);
            ws.ws_ypixel = static_cast<unsigned short>(rows * 16);
        }
        cols_ = cols;
        rows_ = rows;
        pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("COLORTERM", "truecolor", 1);
            setenv("LANG", "C.UTF-8", 1);
            setenv("TAVREK_TERMINAL_GRAPHICS", graphics, 1);
            unsetenv("SSH_CONNECTION");
            setenv("SSH_TTY", "/dev/null", 1);  // the bell, not a sound device
            execl(TAVREK_TERMINAL_DEMO, TAVREK_TERMINAL_DEMO, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~DemoOnPty() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    bool started() const { return pid_ > 0; }

    // Reads until `done()` holds, the program ends, or it has been silent
    // for a minute; a safety net, not a measurement, long enough for a
    // sanitizer build on a loaded machine.
    template <class Done>
    bool read_while_not(Done done) {
        for (int silent = 0; silent < 600;) {
            if (done()) return true;
            struct pollfd p {
                fd_, POLLIN, 0
            };
            if (poll(&p, 1, 100) <= 0) {
                ++silent;
                continue;
            }
            silent = 0;
            char buf[65536];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return done();
            output_.append(buf, static_cast<size_t>(n));
        }
        return false;
    }
    // Reads until `needle` has come (after `from`).
    bool read_until(const std::string& needle, size_t from = 0) {
        return read_while_not([&] { return output_.find(needle, from) != std::string::npos; });
    }
    // Reads until `text` stands on the terminal's screen as libvterm shows
    // it: a frame drawn while the program was still writing may have put it
    // on the screen in pieces, so the byte stream need not hold it whole.
    bool read_until_shown(const std::string& text) {
        // The program draws on at most 400 x 150 cells, however large the
        // terminal says it is.
        const unsigned rows = std::min(rows_, 150u), cols = std::min(cols_, 400u);
        VTerm* vt = vterm_new(static_cast<int>(rows), static_cast<int>(cols));
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        size_t fed = 0;
        const bool found = read_while_not([&] {
            vterm_input_write(vt, output_.data() + fed, output_.size() - fed);
            fed = output_.size();
            for (unsigned r = 0; r < rows; ++r) {
                std::string line(4 * cols + 4, '\0');
                const size_t n =
                    vterm_screen_get_text(screen, line.data(), line.size(),
                                          VTermRect{static_cast<int>(r), static_cast<int>(r) + 1, 0,
                                                    static_cast<int>(cols)});
                line.resize(n);
                if (line.find(text) != std::string::npos) return true;
            }
            return false;
        });
        vterm_free(vt);
        return found;
    }
    void type(const std::string& keys) {
        ASSERT_EQ(write(fd_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    int wait_exit() {
        read_until("\x01never\x01");  // drain until the program closes the line
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return status;
    }
    const std::string& output() const { return output_; }
    pid_t pid() const { return pid_; }
    int fd() const { return fd_; }
    // The exit status, reaped within `limit_ms` without reading the
    // terminal, or -1.
    int wait_exit_unread(int limit_ms) {
        for (int waited = 0; waited <= limit_ms; waited += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return status;
            }
            poll(nullptr, 0, 10);
        }
        return -1;
    }

  private:
    int fd_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    unsigned cols_ = 0, rows_ = 0;
    std::string output_;
};

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

bool is(const uint8_t* p, uint8_t r, uint8_t g, uint8_t b) {
    // Sixel colours are percentages: AAh comes back as AAh or ABh.
    return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
}

TEST(TerminalHostOnPty, GraphicsScreenArrivesAsSixelAndTheTerminalIsGivenBack) {
#ifndef TAVREK_SIXEL2PNG
    GTEST_SKIP() << "sixel2png (libsixel-bin) not installed";
#else
    DemoOnPty demo("sixel");
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.read_until_shown("key now -->"));  // the text screen's last line
    const size_t before_graphics = demo.output().size();
    demo.type("g");
    ASSERT_TRUE(demo.read_until("\x1bP", before_graphics));
    const size_t start = demo.output().find("\x1bP", before_graphics);
    ASSERT_TRUE(demo.read_until("\x1b\\", start));
    const size_t end = demo.output().find("\x1b\\", start) + 2;
    const std::string six = demo.output().substr(start, end - start);
    // Placed at the top, centred: 64 of the 80 columns.
    EXPECT_NE(demo.output().rfind("\x1b[1;9H", start), std::string::npos);
    demo.type("x");
    const int status = demo.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const TempDir temp("terminal-pty-sixel");
    const std::string base = temp.file("picture");
    std::FILE* f = std::fopen((base + ".six").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(six.data(), 1, six.size(), f);
    std::fclose(f);
    ASSERT_EQ(
        std::system(
            (std::string(TAVREK_SIXEL2PNG) + " -i " + base + ".six -o " + base + ".png").c_str()),
        0);
    Decoded img;
    std::string error;
    ASSERT_TRUE(png_read_rgb(base + ".png", img.width, img.height, img.rgb, error)) << error;
    ASSERT_EQ(img.width, 512);  // 4:3 in the 640 x 384 pixels above the last row
    ASSERT_EQ(img.height, 384);
    // The demo's picture, scaled by 1.6 and 1.92: the magenta box at
    // (100-129, 100-149), the cyan frame at x = 45, black elsewhere.
    // (the first output pixel that samples the screen pixel)
    const auto px = [](int x) { return (x * 512 + 319) / 320; };
    const auto py = [](int y) { return (y * 384 + 199) / 200; };
    EXPECT_TRUE(is(img.at(px(115), py(125)), 0xAA, 0x00, 0xAA));
    EXPECT_TRUE(is(img.at(px(45), py(125)), 0x00, 0xAA, 0xAA));
    EXPECT_TRUE(is(img.at(px(20), py(125)), 0x00, 0x00, 0x00));
    EXPECT_TRUE(is(img.at(px(140), py(79)), 0x00, 0xAA, 0xAA));  // the standard line

    // What the user finds afterwards: the main screen, the last text
    // screen on it as plain text, the cursor shown.
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, demo.output().data(), demo.output().size());
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) {
        char line[512];
        const size_t n =
            vterm_screen_get_text(screen, line, sizeof line, VTermRect{r, r + 1, 0, 80});
        rows.emplace_back(line, n);
    }
    int title_row = -1;
    size_t title_col = 0;
    for (int r = 0; r < 25 && title_row < 0; ++r)
        if ((title_col = rows[r].find("TAVREK terminal front end")) != std::string::npos)
            title_row = r;
    ASSERT_GE(title_row, 0);
    bool prompt = false;
    for (const std::string& r : rows)
        prompt = prompt || r.find("Press the   K   or   B   key now -->") != std::string::npos;
    EXPECT_TRUE(prompt);
    // Plain text on the main screen: on the alternate screen it stood on blue.
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{title_row, static_cast<int>(title_col)}, &cell);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    vterm_free(vt);
#endif
}

TEST(TerminalHostOnPty, KittyImageIsSentAndDeletedOnExit) {
    DemoOnPty demo("kitty");
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.read_until_shown("key now -->"));  // the text screen's last line
    const size_t before_graphics = demo.output().size();
    demo.type("g");
    ASSERT_TRUE(demo.read_until("\x1b_Ga=T,f=32,s=512,v=384,c=64,r=24", before_graphics));
    const size_t image = demo.output().find("\x1b_Ga=T", before_graphics);
    demo.type("x");
    const int status = demo.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Leaving deletes the images, which no later text would cover, and
    // takes back the title kept on the terminal's stack at the start.
    EXPECT_NE(demo.output().find("\x1b_Ga=d\x1b\\", image), std::string::npos);
    const size_t kept = demo.output().find("\x1b[22;2t");
    ASSERT_NE(kept, std::string::npos);
    EXPECT_NE(demo.output().find("\x1b[23;2t", image), std::string::npos);
}

// A folder of the test's own, removed afterwards.
struct TempDir {
    std::string path;
    TempDir() {
        std::string t = testing::TempDir() + "tavrek-pty-XXXXXX";
        path = mkdtemp(t.data()) ? t : "";
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

// SIGTERM and SIGHUP end the run promptly, whatever the terminal reads.
class StalledReader : public testing::TestWithParam<int> {};

TEST_P(StalledReader, StillEndsTheRunWithTheFilesWhole) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    DemoOnPty demo("symbols", 80, 25, dir.path);
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.read_until_shown("key now -->"));  // the text screen's last line
    demo.type("f");
    ASSERT_TRUE(demo.read_until("FLOOD"));
    // From now on nobody reads: the terminal's buffer fills and stays full.
    int queued = -1;
    for (int same = 0, round = 0; same < 3 && round < 600; ++round) {
        poll(nullptr, 0, 100);
        int n = 0;
        ASSERT_EQ(ioctl(demo.fd(), FIONREAD, &n), 0);
        same = n == queued ? same + 1 : 0;
        queued = n;
    }
    ASSERT_GT(queued, 0);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(demo.pid(), GetParam()), 0);
    const int status = demo.wait_exit_unread(60000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    ASSERT_NE(status, -1) << "still running a minute after the signal";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The host gives the stalled terminal a fifth of a second; the rest is
    // room for a loaded machine. A host that waited on the reader instead
    // would never end.
    EXPECT_LT(seconds, 5.0);
    // The log, written through a buffer, was flushed to its last line.
    std::ifstream in(dir.path + "/demo.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    const size_t last = log.rfind('\n', log.size() - 2);
    const std::string line = log.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(line.rfind("screen ", 0), 0u) << line;
    EXPECT_NE(line.find(" whole\n"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledReader, testing::Values(SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& p) {
                             return std::string(p.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

// A terminal may claim 65535 x 65535 cells: the screens and the picture are
// drawn at a size of our choosing, and the run goes on as usual.
TEST(TerminalHostOnPty, HugeWindowIsDrawnAtABoundedSize) {
    for (const char* graphics : {"symbols", "kitty"}) {
        SCOPED_TRACE(graphics);
        DemoOnPty demo(graphics, 65535, 65535);
        ASSERT_TRUE(demo.started());
        ASSERT_TRUE(demo.read_until_shown("key now -->"));
        const size_t before_graphics = demo.output().size();
        demo.type("g");
        // In symbols, the picture's bottom row is the 150th.
        ASSERT_TRUE(demo.read_until(std::string(graphics) == "kitty" ? "\x1b_Ga=T" : "\x1b[150;",
                                    before_graphics));
        demo.type("x");
        const int status = demo.wait_exit();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(demo.output().find("\x1b[151;"), std::string::npos);
        const size_t image = demo.output().find("\x1b_Ga=T", before_graphics);
        if (image == std::string::npos) continue;
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(demo.output().c_str() + image, "\x1b_Ga=T,f=32,s=%d,v=%d", &w, &h),
                  2);
        EXPECT_LE(w, 1600);
        EXPECT_LE(h, 1200);
        EXPECT_GT(w, 0);
    }
}

}  // namespace
