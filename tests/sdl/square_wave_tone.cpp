// Plays one tone through the speaker player, for the audio check with SDL's
// disk driver: square_wave_tone <divisor> <milliseconds>.
#include "hosts/audio/square_wave.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Bytes in the disk driver's file so far: it is written as the device
// plays, at the pace of the driver's own timer.
uintmax_t played_bytes(const char* file) {
    std::error_code ec;
    const uintmax_t n = file ? std::filesystem::file_size(file, ec) : 0;
    return ec ? 0 : n;
}

uint64_t now_us() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: square_wave_tone <divisor> <milliseconds>\n");
        return 2;
    }
    const auto divisor = static_cast<uint16_t>(std::strtoul(argv[1], nullptr, 10));
    const long ms = std::strtol(argv[2], nullptr, 10);
    SquareWavePlayer player;
    std::string error;
    if (!player.open(error)) {
        std::fprintf(stderr, "square_wave_tone: no audio device (%s)\n", error.c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint64_t start = now_us();
    player.change(divisor, true, start);
    // The program does not wait on audio: the stop is queued at once.
    player.change(divisor, false, start + static_cast<uint64_t>(ms) * 1000);
    // Closed once the file holds the tone, its lead and fade, and silence
    // after them: on a loaded machine the driver falls behind the clock. Bounded, so that a driver
    // that stops writing fails the check instead of hanging it.
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    const uintmax_t want =
        played_bytes(file) +
        sizeof(int16_t) * static_cast<uintmax_t>(square_wave_rate_hz * (ms + 200) / 1000);
    const uint64_t give_up = now_us() + 60'000'000;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms + 100));
    while (played_bytes(file) < want && now_us() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    player.close();
    return 0;
}
