// The terminal host end to end on a pseudo-terminal: the demo program shows
// its text screen, switches to the graphics screen, which must arrive as a
// sixel image of the picture, and exits; libvterm then shows the terminal
// as the user would find it.
#include <gtest/gtest.h>

#include <pty.h>
#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/png/png_write.h"

namespace {

class DemoOnPty {
  public:
    explicit DemoOnPty(const char* graphics) {
        struct winsize ws {};
        ws.ws_col = 80;
        ws.ws_row = 25;
        ws.ws_xpixel = 640;  // cells of 8 x 16 pixels
        ws.ws_ypixel = 400;
        pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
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

    // Reads until `needle` has come (after `from`), the program ends, or it
    // has been silent for long; a safety net, not a measurement.
    bool read_until(const std::string& needle, size_t from = 0) {
        for (int silent = 0; silent < 100;) {
            if (output_.find(needle, from) != std::string::npos) return true;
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
            if (n <= 0) return output_.find(needle, from) != std::string::npos;
            output_.append(buf, static_cast<size_t>(n));
        }
        return false;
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

  private:
    int fd_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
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
    ASSERT_TRUE(demo.read_until("TAVREK terminal front end"));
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

    const std::string base = testing::TempDir() + "terminal_pty_sixel";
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
    ASSERT_TRUE(demo.read_until("TAVREK terminal front end"));
    const size_t before_graphics = demo.output().size();
    demo.type("g");
    ASSERT_TRUE(demo.read_until("\x1b_Ga=T,f=32,s=512,v=384,c=64,r=24", before_graphics));
    const size_t image = demo.output().find("\x1b_Ga=T", before_graphics);
    demo.type("x");
    const int status = demo.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Leaving deletes the images, which no later text would cover.
    EXPECT_NE(demo.output().find("\x1b_Ga=d\x1b\\", image), std::string::npos);
}

}  // namespace
