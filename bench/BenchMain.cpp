// Benchmark programs run inside a QCoreApplication; the shared fixture goes before it does.
#include "bench/DbFixture.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv, [] { bench::TFixture::Release(); });
}
