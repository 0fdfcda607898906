// Directory and drive services on the emulated DOS.
#include "textwin/textwin.h"

#include <cstring>

#include "pc/pc.h"

namespace {

// Splits "C:\DIR\*.SIM" after the last backslash (or the drive colon).
void split_pattern(const std::string& pattern, std::string& directory, std::string& file) {
    // The separator stays with the directory, so directory + name is a usable path: "C:*.SIM"
    // splits into "C:" and "*.SIM", and a bare "*.SIM" has an empty directory.
    size_t cut = pattern.find_last_of('\\');
    if (cut == std::string::npos) cut = pattern.find(':');
    if (cut == std::string::npos) {
        directory.clear();
        file = pattern;
        return;
    }
    directory = pattern.substr(0, cut + 1);
    file = pattern.substr(cut + 1);
}

// Walks the matches in directory order, subdirectories first when asked.
// `take` gets each full name and returns false to stop the walk.
template <class Take>
bool walk(const std::string& pattern, bool recurse, Take& take) {
    // Each level of the recursion has its own search state, so a nested walk does not disturb the
    // search it was started from.
    std::string directory, file;
    split_pattern(pattern, directory, file);
    DosFindState state;
    DosFindEntry entry;
    if (recurse) {
        // Subdirectories are looked up with "*.*", since their names need not match the file
        // pattern.
        const std::string all = directory + "*.*";
        for (int rc = dos_find_first(all.c_str(), dos_attr::directory, state, entry); rc == 0;
             rc = dos_find_next(state, entry)) {
            // The search can return plain files too. Names with a leading dot are passed over, as
            // following "." or ".." would never end.
            if (!(entry.attr & dos_attr::directory) || entry.name.empty() || entry.name[0] == '.')
                continue;
            // A stop inside a subdirectory has to end the walk at every level above it.
            if (!walk(directory + entry.name + "\\" + file, true, take)) return false;
        }
    }
    for (int rc = dos_find_first(pattern.c_str(), 0, state, entry); rc == 0;
         rc = dos_find_next(state, entry)) {
        if (entry.name.empty() || entry.name[0] == '.' || (entry.attr & dos_attr::directory))
            continue;
        if (!take(directory + entry.name)) return false;
    }
    return true;
}

}  // namespace

void dir_list_files(const char* pattern, int16_t max, int16_t skip, char** table, char* buffer,
                    size_t buffer_size, int16_t& found, int16_t recurse) {
    found = 0;
    if (!pattern || max <= 0 || !table || !buffer) return;
    int n = 0;
    size_t used = 0;
    // n counts matches including the skipped ones, so n - skip is the next table slot. With skip 2
    // and max 3, the first two names are only counted, the next three stored, and a sixth ends the
    // walk.
    auto take = [&](const std::string& name) {
        if (n - skip >= max) return false;
        // A name that does not fit what is left is left out whole; it never
        // becomes part of the next name.
        if (n - skip >= 0) {
            // Returning before ++n keeps the slot open for a later, shorter name. `used` never
            // exceeds buffer_size, so the subtraction cannot wrap.
            if (name.size() + 1 > buffer_size - used) return true;
            std::memcpy(buffer + used, name.c_str(), name.size() + 1);
            table[n - skip] = buffer + used;
            used += name.size() + 1;
        }
        ++n;
        return true;
    };
    walk(pattern, recurse != 0, take);
    // Fewer matches than skip would give a negative count, reported as 0.
    found = static_cast<int16_t>(n - skip > 0 ? n - skip : 0);
}

void dir_list_files(const char* pattern, int16_t max, int16_t skip, std::vector<std::string>& names,
                    int16_t recurse) {
    names.clear();
    if (!pattern || max <= 0) return;
    int n = 0;
    auto take = [&](const std::string& name) {
        if (n - skip >= max) return false;
        if (n - skip >= 0) names.push_back(name);
        ++n;
        return true;
    };
    walk(pattern, recurse != 0, take);
}

int16_t fs_file_exists(const char* name) {
    if (!name || !*name) return 0;
    DosFindState state;
    DosFindEntry entry;
    // Without the directory bit in this mask, a directory of that name does not count as a file.
    const uint8_t any_file =
        dos_attr::read_only | dos_attr::hidden | dos_attr::system | dos_attr::archive;
    return dos_find_first(name, any_file, state, entry) == 0 ? 1 : 0;
}

void fs_current_drive(int16_t& drive) { drive = dos_current_drive(); }

std::string fs_current_dir(int16_t drive) { return dos_current_dir(static_cast<uint8_t>(drive)); }

int16_t fs_current_dir(int16_t drive, char* buffer, size_t buffer_size) {
    if (!buffer || buffer_size == 0) return -1;
    const std::string dir = fs_current_dir(drive);
    // The terminating zero needs room too; a path that does not fit gives an empty string and -1,
    // never a shortened path.
    if (dir.size() + 1 > buffer_size) {
        buffer[0] = 0;
        return -1;
    }
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return 0;
}
