// DOS drive, directory and search services over the host's file system. The
// host's root is C:\ and its current directory is DOS's current directory.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace {

// Turns DOS paths and wildcard searches into host directory calls and answers with DOS error
// codes. A path is split into parts, then rebuilt from the left in the host's own spelling, since
// the host may tell upper from lower case. A search reads the whole directory at once, filters and
// sorts it, and leaves the result in the caller's DosFindState. Later calls only step through that
// list, so changes on disk do not disturb a search under way.
bool equal_nocase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// DOS wildcards: '*' any run, '?' any one character, without regard to case.
bool wildcard_match(const char* p, const char* s) {
    // star marks the last '*' seen and retry the place in s where the text after it was last
    // tried. On a mismatch the star swallows one more character: "*ab" against "aab" fails at the
    // second 'a', restarts there and matches. Earlier stars need no retry, as the last one can
    // absorb whatever they could.
    const char* star = nullptr;
    const char* retry = nullptr;
    while (*s) {
        if (*p == '*') {
            star = p++;
            retry = s;
        } else if (*p == '?' || std::tolower(static_cast<unsigned char>(*p)) ==
                                    std::tolower(static_cast<unsigned char>(*s))) {
            ++p;
            ++s;
        } else if (star) {
            p = star + 1;
            s = ++retry;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == 0;
}

// Splits a DOS path into its drive-relative parts; false for a drive other
// than C:.
bool dos_parts(const char* dos_path, bool& absolute, std::vector<std::string>& parts) {
    // A null path counts as empty: it succeeds with no parts and not absolute, which is the
    // current directory.
    std::string p = dos_path ? dos_path : "";
    if (p.size() >= 2 && p[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(p[0])) != 'C') return false;
        p.erase(0, 2);
    }
    // Tested after the drive is removed, so "C:\A" is absolute but "C:A" is relative to the
    // current directory.
    absolute = !p.empty() && (p[0] == '\\' || p[0] == '/');
    std::string part;
    for (char c : p) {
        if (c == '\\' || c == '/') {
            // Skipping empty parts makes doubled and trailing separators harmless: "A\\B\" gives A
            // and B.
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return true;
}

// dir + "/" + name, where "" is the current directory and "/" the root.
std::string path_join(const std::string& dir, const std::string& name) {
    std::string out = dir;
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

// One path component as the host spells it: the exact name when it exists,
// else the first directory entry equal without regard to case.
std::string host_component(const std::string& dir, const std::string& name) {
    struct stat st {};
    std::string exact = path_join(dir, name);
    // lstat does not follow links, so a link whose target is gone still counts as an exact name.
    if (name == "." || name == ".." || lstat(exact.c_str(), &st) == 0) return exact;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return exact;
    std::string found;
    while (dirent* e = readdir(d)) {
        if (equal_nocase(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    // With no match the name stays as given, so a path to a file that does not exist yet can still
    // be formed.
    if (found.empty()) return exact;
    return path_join(dir, found);
}

std::string host_join(bool absolute, const std::vector<std::string>& parts, size_t count) {
    std::string path = absolute ? "/" : "";
    // The order matters: a part is looked up inside the directory already resolved before it. A
    // count below parts.size() lets a search leave its pattern out.
    for (size_t i = 0; i < count; ++i) path = host_component(path, parts[i]);
    return path;
}

uint8_t attributes_of(const std::string& path, const std::string& name, const struct stat& st) {
    uint8_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= dos_attr::directory;
    else if (S_ISREG(st.st_mode)) a |= dos_attr::archive;
    else a |= dos_attr::system;  // devices, sockets, pipes
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= dos_attr::hidden;
    // Not writable: no write permission at all, or none for us.
    if (!S_ISDIR(st.st_mode) &&
        ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0))
        a |= dos_attr::read_only;
    return a;
}

}  // namespace

uint8_t dos_current_drive() {
    pc_service_entry();
    // Drives count from 0 for A: here, so 2 is C:. dos_current_dir counts differently: 0 is the
    // current drive and 3 is C:.
    return 2;
}

std::string dos_current_dir(uint8_t drive) {
    pc_service_entry();
    if (drive != 0 && drive != 3) return std::string();
    std::string cwd;
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        if (getcwd(buf.data(), buf.size())) {
            cwd = buf.data();
            break;
        }
        if (errno != ERANGE) return std::string();
        // ERANGE means the path did not fit, so the buffer doubles and getcwd is tried again.
        buf.resize(buf.size() * 2);
    }
    // The result has no drive and no leading backslash: /home/me becomes home\me. The root gives
    // an empty string, as failure does.
    std::string out;
    for (char c : cwd) out += c == '/' ? '\\' : c;
    while (!out.empty() && out.front() == '\\') out.erase(0, 1);
    return out;
}

std::string dos_to_host_path(const char* dos_path) {
    bool absolute = false;
    std::vector<std::string> parts;
    if (!dos_parts(dos_path, absolute, parts)) return std::string();
    std::string p = host_join(absolute, parts, parts.size());
    // An empty string already means a wrong drive, so the current directory is returned as "."
    // instead.
    return p.empty() ? "." : p;
}

int dos_find_first(const char* pattern, uint8_t attrs, DosFindState& state, DosFindEntry& out) {
    pc_service_entry();
    // Cleared before anything can fail, so after an error dos_find_next reports 18 rather than old
    // matches.
    state = DosFindState{};
    bool absolute = false;
    std::vector<std::string> parts;
    if (!dos_parts(pattern, absolute, parts)) return 3;
    // A path without parts, such as "C:\", lists everything in that directory.
    std::string file_part = parts.empty() ? "*.*" : parts.back();
    size_t dir_count = parts.empty() ? 0 : parts.size() - 1;
    std::string dir = host_join(absolute, parts, dir_count);
    if (dir.empty()) dir.push_back('.');
    DIR* d = opendir(dir.c_str());
    if (!d) return 3;
    // "*.*" matches names without a dot as DOS does; "NAME." a name without one.
    std::string pat = file_part;
    bool dotted_any = pat.size() >= 2 && pat.compare(pat.size() - 2, 2, ".*") == 0;
    std::vector<DosFindEntry> found;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        bool match = wildcard_match(pat.c_str(), name.c_str());
        // "*.*" fails on README for want of a dot, so the pattern is tried again without its last
        // two characters, as "*".
        if (!match && dotted_any && name.find('.') == std::string::npos)
            match = wildcard_match(pat.substr(0, pat.size() - 2).c_str(), name.c_str());
        if (!match && !pat.empty() && pat.back() == '.' && name.find('.') == std::string::npos)
            match = wildcard_match(pat.substr(0, pat.size() - 1).c_str(), name.c_str());
        if (!match) continue;
        std::string path = path_join(dir, name);
        struct stat st {};
        // stat follows a link to describe its target; lstat steps in for a broken link, which
        // attributes_of then marks as system. An entry that vanished since readdir is skipped.
        if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) continue;
        DosFindEntry entry;
        entry.name = name;
        entry.attr = attributes_of(path, name, st);
        // Hidden, system and directory entries only when asked for.
        uint8_t special = entry.attr & (dos_attr::hidden | dos_attr::system | dos_attr::directory);
        // Read-only and archive never exclude an entry. With attrs 0, a directory or a dot file is
        // left out.
        if ((special & ~attrs) != 0) continue;
        // DOS sizes have 32 bits, so a file of 4 GiB or more reports UINT32_MAX.
        entry.size = S_ISREG(st.st_mode)
                         ? uint32_t(std::min<uint64_t>(uint64_t(st.st_size), UINT32_MAX))
                         : 0;
        found.push_back(entry);
    }
    closedir(d);
    // The host lists a directory in no fixed order; by name, runs repeat.
    std::sort(found.begin(), found.end(),
              [](const DosFindEntry& a, const DosFindEntry& b) { return a.name < b.name; });
    // 2 is DOS's "file not found", against 3, "path not found", for a wrong drive or a directory
    // that cannot be opened.
    if (found.empty()) return 2;
    state.matches = std::move(found);
    state.next = 0;
    return dos_find_next(state, out);
}

int dos_find_next(DosFindState& state, DosFindEntry& out) {
    pc_service_entry();
    // 18 is DOS's "no more files"; out is left untouched and repeated calls give 18 again.
    if (state.next >= state.matches.size()) return 18;
    out = state.matches[state.next++];
    return 0;
}

// The directory bit is left out of the mask, so a directory does not count as a file. Wildcards
// work too: the answer is true when at least one entry matches.
bool dos_file_exists(const char* dos_path) {
    DosFindState state;
    DosFindEntry entry;
    return dos_find_first(
               dos_path,
               dos_attr::read_only | dos_attr::hidden | dos_attr::system | dos_attr::archive, state,
               entry) == 0;
}
