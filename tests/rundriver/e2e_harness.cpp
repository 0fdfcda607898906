/*
 * Runs the program through the shell in a temporary directory made for the test, then hands back
 * its exit status and error output. The directory, held in dir_, is the shared state: scripts,
 * captured streams, run files and snapshots are all found by names relative to it. A run first
 * writes its script there, then starts the program from inside it, and the readers are meant to be
 * called afterwards. A file that does not exist reads as empty, so it shows up as a failed
 * expectation, not as an exception.
 */
#include "e2e_harness.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Nothing is special to the shell inside single quotes except the quote itself. It is written by
// closing the string, adding an escaped quote and reopening: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Takes the wait status from system(). A failed call and a shell ended by a signal both give -1,
// which no real exit code can equal.
int status_of(int raw) {
    if (raw == -1 || !WIFEXITED(raw)) return -1;
    return WEXITSTATUS(raw);
}

}  // namespace

void EndToEnd::SetUp() {
    std::string templ = ::testing::TempDir() + "tavrek_e2e_XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
}

void EndToEnd::TearDown() {
    std::error_code ignored;
    // After a failure the directory stays for inspection. The error_code overload keeps a failed
    // removal from throwing.
    if (!HasFailure()) std::filesystem::remove_all(dir_, ignored);
    else std::fprintf(stderr, "run directory kept: %s\n", dir_.c_str());
}

RunResult EndToEnd::run(const std::string& script, const std::string& snapshots) {
    // Static, so a second run in the same test gets its own script file; stdout.txt and stderr.txt
    // are overwritten.
    static int count = 0;
    const std::string script_name = "script" + std::to_string(++count) + ".txt";
    write(script_name, script);
    const std::string command = "cd " + shell_quoted(dir_) + " && TAVREK_HOST=headless TAVREK_SCRIPT=" +
                                shell_quoted(path(script_name)) + " TAVREK_SNAPSHOTS=" +
                                shell_quoted(path(snapshots)) + " TAVREK_PRINTER=" +
                                shell_quoted(path("lpt1.prn")) + " " + shell_quoted(TAVREK_BINARY) +
                                " </dev/null >" + shell_quoted(path("stdout.txt")) + " 2>" +
                                shell_quoted(path("stderr.txt"));
    RunResult r;
    r.status = status_of(std::system(command.c_str()));
    r.errors = read("stderr.txt");
    return r;
}

RunResult EndToEnd::run_bare(const std::string& environment) {
    // The settings go in unquoted so that the shell splits them into separate arguments for env.
    // They follow the -u options and may therefore set a removed variable again.
    const std::string command = "cd " + shell_quoted(dir_) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                "-u TAVREK_HOST -u TAVREK_SCRIPT " + environment + " " +
                                shell_quoted(TAVREK_BINARY) + " </dev/null >" +
                                shell_quoted(path("stdout.txt")) + " 2>" + shell_quoted(path("stderr.txt"));
    RunResult r;
    r.status = status_of(std::system(command.c_str()));
    r.errors = read("stderr.txt");
    return r;
}

bool EndToEnd::exists(const std::string& name) const {
    return std::filesystem::exists(path(name));
}

std::string EndToEnd::read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> EndToEnd::lines(const std::string& name) const {
    std::vector<std::string> out;
    std::istringstream in(read(name));
    // getline drops the line feed, and a last line without one still counts.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void EndToEnd::write(const std::string& name, const std::string& text) const {
    std::ofstream out(path(name), std::ios::binary);
    out << text;
}

std::vector<std::string> EndToEnd::screen(const std::string& name,
                                          const std::string& snapshots) const {
    return lines(snapshots + "/" + name + ".txt");
}

bool EndToEnd::shows(const std::string& name, const std::string& text,
                     const std::string& snapshots) const {
    return read(snapshots + "/" + name + ".txt").find(text) != std::string::npos;
}

std::string row_of(const std::vector<std::string>& screen, size_t row) {
    return row < screen.size() ? screen[row] : std::string();
}
