// Plays one tone through the speaker player, for the audio check with SDL's
// disk driver: square_wave_tone <divisor> <milliseconds>.
#include "hosts/audio/square_wave.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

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
    std::this_thread::sleep_for(std::chrono::milliseconds(ms + 300));
    player.close();
    return 0;
}
