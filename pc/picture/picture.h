// The 4:3 picture of the screen and its files, as the desktop window shows
// it and the programs that save a chart draw it: plain arithmetic on
// ScreenImage, no SDL, so tests check it without a display.
#ifndef TAVREK_PC_PICTURE_PICTURE_H
#define TAVREK_PC_PICTURE_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "pc/render.h"

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle centred in an output of out_w x out_h pixels;
// the rest of the output is the black bars.
PictureRect picture_rect_4_3(int out_w, int out_h);

// Sharp bilinear: the native picture is first enlarged by this whole number
// with nearest neighbour, then reduced to the shown size with linear
// filtering, so edges stay crisp and every native pixel gets the same width
// give or take one output pixel. At least 1; at most `limit` / native.
int prescale_factor(int native, int shown, int limit);

// Sharp bilinear scaling of a native picture to a w x h rectangle, with the
// sample positions worked out once per size. Each output pixel mixes at most
// two native columns and two native rows, so a change of some native rows
// touches only the output rows that read them.
class SharpScaler {
  public:
    void configure(int native_w, int native_h, int w, int h);
    bool configured_for(int native_w, int native_h, int w, int h) const {
        return native_w == native_w_ && native_h == native_h_ && w == w_ && h == h_;
    }
    // The native rows that output row y reads.
    int first_row(int y) const { return y0_[static_cast<size_t>(y)]; }
    int second_row(int y) const { return y1_[static_cast<size_t>(y)]; }
    // Output rows [y_begin, y_end) as 0xAARRGGBB, `stride` pixels apart;
    // `colours` holds the 16 palette entries in that form.
    void scale_rows(const ScreenImage& image, const uint32_t* colours, int y_begin, int y_end,
                    uint32_t* out, size_t stride) const;

  private:
    int native_w_ = 0, native_h_ = 0, w_ = 0, h_ = 0;
    std::vector<int> x0_, x1_, y0_, y1_;
    std::vector<uint16_t> fx_, fy_;  // weight of the second sample, 0..256
};

// The palette of a ScreenImage as 0xFFRRGGBB.
void argb_palette(const ScreenImage& image, uint32_t* colours);

// The start window: the largest whole multiple of 640 x 480 that fits the
// usable desktop, at least 1.
int start_window_multiple(int desktop_w, int desktop_h);

// The picture as shown on a 4:3 rectangle of w x h, computed the way the
// window draws it, as 3 bytes a pixel.
std::vector<uint8_t> picture_as_shown(const ScreenImage& image, int w, int h);

// Screenshots in `dir` are numbered on from the highest existing
// imageNNNN[-raw].png; the first is 1.
int next_capture_number(const std::vector<std::string>& names);

// Writes imageNNNN-raw.png (the native picture, palette-indexed, with the
// 5:6 pixel shape of a 4:3 screen recorded) and imageNNNN.png (shown_w x
// shown_h at 4:3) into dir, creating dir when it is missing. Returns false
// with the cause in `error`; `raw_path` and `shown_path` name the files.
bool write_screenshot(const std::string& dir, const ScreenImage& image, int shown_w, int shown_h,
                      std::string& raw_path, std::string& shown_path, std::string& error);

// Writes the picture twice: raw_path, the native picture palette-indexed
// with the 5:6 pixel shape of a 4:3 screen recorded, and shown_path, shown_w
// x shown_h at 4:3. Returns false with the cause in `error`.
bool write_picture_pair(const ScreenImage& image, const std::string& raw_path,
                        const std::string& shown_path, int shown_w, int shown_h,
                        std::string& error);

#endif
