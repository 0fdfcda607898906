// Converts console fonts (PSF version 1 or 2, optionally gzip-compressed)
// into C++ tables in code page 437 order, looking every position up through
// the font's Unicode table. A position the main font lacks is taken from a
// fallback font that has no Unicode table but keeps its glyphs at their code
// page positions. Fails when any position stays without a glyph.
//
// usage: tavrek_fontconv OUT.cpp NAME HEIGHT MAIN.psf[.gz] [FALLBACK.psf[.gz]] ...
// (the NAME HEIGHT MAIN FALLBACK group repeats; FALLBACK may be "-")
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "pc/cp437.h"

namespace {

struct PsfFont {
    int height = 0;
    int glyph_count = 0;
    std::vector<uint8_t> glyphs;           // height bytes per glyph (8 pixels wide)
    std::map<char32_t, int> by_codepoint;  // from the Unicode table
    bool has_table = false;
};

bool read_all(const char* path, std::vector<uint8_t>& out) {
    gzFile f = gzopen(path, "rb");
    if (!f) return false;
    uint8_t buf[8192];
    for (;;) {
        int n = gzread(f, buf, sizeof buf);
        if (n < 0) {
            gzclose(f);
            return false;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    gzclose(f);
    return true;
}

uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

bool parse_psf(const char* path, PsfFont& font, std::string& error) {
    std::vector<uint8_t> d;
    if (!read_all(path, d)) {
        error = std::string("cannot read ") + path;
        return false;
    }
    size_t table_at = 0;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        int mode = d[2];
        font.height = d[3];
        font.glyph_count = (mode & 1) ? 512 : 256;
        font.has_table = (mode & 0x06) != 0;
        size_t size = size_t(font.glyph_count) * font.height;
        if (d.size() < 4 + size) {
            error = std::string(path) + ": truncated glyphs";
            return false;
        }
        font.glyphs.assign(d.begin() + 4, d.begin() + 4 + size);
        table_at = 4 + size;
        if (font.has_table) {
            int glyph = 0;
            bool in_sequence = false;
            for (size_t i = table_at; i + 1 < d.size() && glyph < font.glyph_count; i += 2) {
                uint16_t u = static_cast<uint16_t>(d[i] | (d[i + 1] << 8));
                if (u == 0xFFFF) {
                    ++glyph;
                    in_sequence = false;
                } else if (u == 0xFFFE) {
                    in_sequence = true;
                } else if (!in_sequence) {
                    font.by_codepoint.emplace(u, glyph);
                }
            }
        }
        return true;
    }
    if (d.size() >= 32 && le32(&d[0]) == 0x864AB572u) {
        uint32_t header = le32(&d[8]), flags = le32(&d[12]), count = le32(&d[16]);
        uint32_t bytes = le32(&d[20]), height = le32(&d[24]), width = le32(&d[28]);
        if (width != 8 || bytes != height) {
            error = std::string(path) + ": only 8-pixel-wide fonts are supported";
            return false;
        }
        font.height = int(height);
        font.glyph_count = int(count);
        size_t size = size_t(count) * bytes;
        if (d.size() < header + size) {
            error = std::string(path) + ": truncated glyphs";
            return false;
        }
        font.glyphs.assign(d.begin() + header, d.begin() + header + size);
        font.has_table = (flags & 1) != 0;
        size_t i = header + size;
        int glyph = 0;
        bool in_sequence = false;
        while (font.has_table && i < d.size() && glyph < font.glyph_count) {
            if (d[i] == 0xFF) {
                ++glyph;
                in_sequence = false;
                ++i;
            } else if (d[i] == 0xFE) {
                in_sequence = true;
                ++i;
            } else {
                char32_t cp = 0;
                size_t n = utf8_decode(
                    std::string_view(reinterpret_cast<const char*>(d.data()), d.size()), i, cp);
                if (n == 0) {
                    error = std::string(path) + ": bad UTF-8 in the Unicode table";
                    return false;
                }
                if (!in_sequence) font.by_codepoint.emplace(cp, glyph);
                i += n;
            }
        }
        return true;
    }
    error = std::string(path) + ": not a PSF font";
    return false;
}

// Code page 865 differs from 437 at these positions only.
bool cp865_matches_cp437(int position) {
    return position != 0x9B && position != 0x9D && position != 0xAF;
}

bool glyph_empty(const uint8_t* g, int height) {
    for (int i = 0; i < height; ++i)
        if (g[i]) return false;
    return true;
}

bool convert(const char* name, int height, const char* main_path, const char* fallback_path,
             std::string& out, std::string& error) {
    PsfFont main_font, fallback;
    if (!parse_psf(main_path, main_font, error)) return false;
    if (!main_font.has_table) {
        error = std::string(main_path) + ": has no Unicode table";
        return false;
    }
    bool have_fallback = fallback_path && std::strcmp(fallback_path, "-") != 0;
    if (have_fallback && !parse_psf(fallback_path, fallback, error)) return false;
    if (main_font.height != height || (have_fallback && fallback.height != height)) {
        error = std::string(name) + ": fonts are not " + std::to_string(height) + " rows high";
        return false;
    }
    std::vector<uint8_t> table(256 * size_t(height));
    std::string missing;
    for (int c = 0; c < 256; ++c) {
        const uint8_t* src = nullptr;
        auto it = main_font.by_codepoint.find(cp437_table[c]);
        if (it == main_font.by_codepoint.end() && c == 0xFF)
            it = main_font.by_codepoint.find(0x0020);  // a no-break space is a blank
        bool blank_position = cp437_table[c] == 0x0020 || cp437_table[c] == 0x00A0;
        // Some fonts list a code point against an empty glyph; that is a gap too.
        if (it != main_font.by_codepoint.end() &&
            (blank_position ||
             !glyph_empty(&main_font.glyphs[size_t(it->second) * height], height))) {
            src = &main_font.glyphs[size_t(it->second) * height];
        } else if (have_fallback && cp865_matches_cp437(c)) {
            auto fb = fallback.by_codepoint.find(cp437_table[c]);
            if (fallback.has_table && fb != fallback.by_codepoint.end())
                src = &fallback.glyphs[size_t(fb->second) * height];
            else if (!fallback.has_table) src = &fallback.glyphs[size_t(c) * height];
            if (src && !blank_position && glyph_empty(src, height)) src = nullptr;
        }
        if (!src) {
            char buf[16];
            std::snprintf(buf, sizeof buf, " %02X", c);
            missing += buf;
            continue;
        }
        std::memcpy(&table[size_t(c) * height], src, size_t(height));
    }
    if (!missing.empty()) {
        error = std::string(name) + ": no glyph for code page 437 positions" + missing;
        return false;
    }
    out += "alignas(16) const uint8_t " + std::string(name) + "[256 * " + std::to_string(height) +
           "] = {\n";
    for (int c = 0; c < 256; ++c) {
        out += "   ";
        for (int r = 0; r < height; ++r) {
            char buf[8];
            std::snprintf(buf, sizeof buf, " 0x%02X,", table[size_t(c) * height + r]);
            out += buf;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "  // %02X\n", c);
        out += buf;
    }
    out += "};\n\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (argc - 2) % 4 != 0) {
        std::fprintf(stderr,
                     "usage: %s OUT.cpp NAME HEIGHT MAIN.psf[.gz] FALLBACK.psf[.gz]|- ...\n",
                     argv[0]);
        return 2;
    }
    std::string out =
        "// Generated by tools/fontconv.cpp from the system's console fonts. Do not edit.\n"
        "#include \"pc/fonts.h\"\n\n";
    for (int i = 2; i + 3 < argc; i += 4) {
        std::string error;
        int height = std::atoi(argv[i + 1]);
        if (height <= 0 || height > 32) {
            std::fprintf(stderr, "fontconv: bad height '%s'\n", argv[i + 1]);
            return 2;
        }
        if (!convert(argv[i], height, argv[i + 2], argv[i + 3], out, error)) {
            std::fprintf(stderr, "fontconv: %s\n", error.c_str());
            return 1;
        }
    }
    std::string tmp = std::string(argv[1]) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "fontconv: cannot write %s\n", tmp.c_str());
        return 1;
    }
    if (std::rename(tmp.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "fontconv: cannot rename %s\n", tmp.c_str());
        return 1;
    }
    return 0;
}
