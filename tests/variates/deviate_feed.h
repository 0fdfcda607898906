// A fixed sequence of deviates for the variates, in place of the generator.
#ifndef TAVREK_TESTS_VARIATES_DEVIATE_FEED_H
#define TAVREK_TESTS_VARIATES_DEVIATE_FEED_H

#include <cstddef>
#include <vector>

#include "tests/variates/context.h"

struct DeviateFeed {
    std::vector<float> values;
    std::size_t used = 0;
};

// The feed that deviate_feed_source reads; one test at a time.
inline DeviateFeed* active_feed = nullptr;

inline float deviate_feed_source(int16_t&) {
    // Running dry means the routine drew more than the test expected.
    if (active_feed == nullptr || active_feed->used >= active_feed->values.size()) return 0.0f;
    return active_feed->values[active_feed->used++];
}

inline void use_feed(DeviateFeed& feed) {
    active_feed = &feed;
    variates.deviate_source = deviate_feed_source;
}

#endif
