#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rundriver/rundriver.h"
#include "textwin/textwin.h"

namespace {

constexpr int16_t max_listed = 20;
constexpr int16_t max_visible = 10;
// Room for one name: the directory prefix and a file name of the host's
// longest length.
constexpr size_t name_room = 256;

bool ends_in_sim(const char* name) {
    const size_t n = std::strlen(name);
    if (n < 4) return false;
    const char* e = name + n - 4;
    return e[0] == '.' && std::tolower(static_cast<unsigned char>(e[1])) == 's' &&
           std::tolower(static_cast<unsigned char>(e[2])) == 'i' &&
           std::tolower(static_cast<unsigned char>(e[3])) == 'm';
}

void copy_result(char* buffer, const char* text) {
    std::snprintf(buffer, file_name_size, "%s", text);
}

// A name from the directory as the screen shows it: a control character
// would act on the screen, so it shows as '?'.
std::string shown(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

}  // namespace

void pick_scenario_file(char* buffer, char* real_name, size_t real_name_size) {
    if (real_name_size > 0) real_name[0] = '\0';

    // 1-4. The extension, the drive and directory, the prefix and the pattern.
    char extension[4] = {};
    std::snprintf(extension, sizeof extension, "%s", buffer);
    int16_t drive = 0;
    fs_current_drive(drive);
    const char letter = static_cast<char>('A' + drive);
    const std::string dir = fs_current_dir(0);
    std::string prefix = std::string(1, letter) + ":\\";
    if (!dir.empty()) prefix += dir + "\\";
    const std::string pattern = prefix + "*." + extension;

    const size_t block_size = max_listed * (prefix.size() + name_room);
    char* block = rundriver.fail_name_block ? nullptr : static_cast<char*>(std::malloc(block_size));
    if (block == nullptr) {
        // 8. Nothing can be listed: the caller falls back to keyboard input.
        scr_write_at("Not enough memory to return 20 files !!!", 7, 4, 10, 10);
        kbd_read();
        copy_result(buffer, "notfound");
        return;
    }

    // 5. The names, as the directory lists them; only those ending in ".sim"
    // in any case, as the program writes them.
    char* table[max_listed] = {};
    int16_t found = 0;
    dir_list_files(pattern.c_str(), max_listed, 0, table, block, block_size, found, 0);
    if (found > max_listed) found = max_listed;
    const char* names[max_listed] = {};
    char bases[max_listed][base_name_length + 1] = {};
    int16_t n = 0;
    for (int16_t i = 0; i < found; ++i) {
        if (table[i] == nullptr || std::strlen(table[i]) < prefix.size()) continue;
        const char* name = table[i] + prefix.size();
        if (!ends_in_sim(name)) continue;
        names[n] = name;
        base_name_of(shown(name).c_str(), bases[n]);
        ++n;
    }

    if (n == 0) {
        // 6. No scenario file here.
        PopupBox* box = popup_open(4, 23, 8, 67, -2, 7, 4, 7, 4);
        if (box != nullptr) popup_goto(box, 1, 1);
        scr_printf(1, 7, 4, "No Files Found with .EXT = %s", shown(pattern).c_str());
        kbd_read();
        if (box != nullptr) popup_close(box);
        copy_result(buffer, "notfound");
    } else {
        // 7. The pick list of base names.
        const char* items[max_listed] = {};
        for (int16_t i = 0; i < n; ++i) items[i] = bases[i];
        const int16_t visible = n < max_visible ? n : max_visible;
        const int16_t chosen =
            list_select(7, 8, items, n, visible, 0, 7, -2, "FileNames", 0, nullptr);
        if (chosen < 0 || chosen >= n) {
            copy_result(buffer, "ESCKEY");
        } else {
            copy_result(buffer, bases[chosen]);
            if (real_name_size > 0) std::snprintf(real_name, real_name_size, "%s", names[chosen]);
        }
    }
    std::free(block);
}
