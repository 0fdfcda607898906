// The replay of a fuzz target without the fuzzing engine: every file of the
// corpus folders (or files) named on the command line, in name order, goes
// once through LLVMFuzzerTestOneInput. This is what ./test runs on every build,
// so that each input that ever found a fault keeps being checked.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        const fs::path p = fs::absolute(argv[i], ec);
        if (fs::is_directory(p, ec)) {
            for (const fs::directory_entry& e : fs::directory_iterator(p, ec))
                if (e.is_regular_file(ec)) paths.push_back(e.path());
        } else if (fs::is_regular_file(p, ec)) {
            paths.push_back(p);
        } else {
            std::fprintf(stderr, "replay: %s: no such corpus\n", argv[i]);
            return 2;
        }
    }
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 2;
    }
    // Read everything first: a target may change the current directory.
    std::vector<std::string> inputs;
    for (const fs::path& p : paths) {
        std::ifstream in(p, std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::fprintf(stderr, "replay: %s\n", paths[i].filename().c_str());
        // A copy of its own, so that a read past the end is a fault ASan sees.
        std::vector<uint8_t> bytes(inputs[i].begin(), inputs[i].end());
        uint8_t* data = bytes.empty() ? nullptr : bytes.data();
        LLVMFuzzerTestOneInput(data, bytes.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
