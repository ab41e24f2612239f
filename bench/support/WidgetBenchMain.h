// The main() of a benchmark program whose benchmarks make widgets or images: every benchmark runs
// on the main thread inside a widget application, on the offscreen platform unless a platform is
// given.
#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

inline int runWidgetBenchmarks(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
