// The web tests' main: runs start the web build's module in node, unless
// a test picks the native program for a run of its own.
#include <gtest/gtest.h>

#include "tests/support/tavrek_run.h"

std::string web_binary = TAVREK_WEB_BINARY;
std::string native_binary;

int main(int argc, char** argv) {
    native_binary = tavrek_binary;
    tavrek_binary = web_binary;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
