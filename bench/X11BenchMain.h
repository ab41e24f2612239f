// The main() of a benchmark program that works on a real X server: it refuses to start without
// one and runs every benchmark inside a Qt application on the xcb platform.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

template <class Application> int runBenchmarksOnX11(const char* program, int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "%s needs an X display: run it inside scripts/x11-session\n", program);
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
