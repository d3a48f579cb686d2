// Preparing one phone photo for an entry: 4000x3000 pixels, stored sideways with its
// orientation tag and a GPS position, shrunk to 900x1200 with a 320-pixel thumbnail.
//
//   sumirel_picture_bench                        the time, with Google Benchmark
//   sumirel_picture_bench --write-photo FILE     writes the photo, for measuring
//                                                `sumirel-cli image FILE` with /usr/bin/time
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <cstring>
#include <filesystem>
#include <string>

#include "images/PreparePicture.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace {

QByteArray Photo() {
    return SumirelTest::JpegWithExif(SumirelTest::PhotoLike(4000, 3000), 6, true, 92);
}

void BM_PreparePhoto12Mp(benchmark::State& state) {
    SumirelTest::TempDir dir;
    const QByteArray photo = Photo();
    const std::string source =
        dir.Write("photo.jpg", std::string_view(photo.constData(), photo.size()));
    const std::string folder = dir.File("images");
    const Sumirel::ImageSetting limits;
    for (auto _ : state) {
        const Sumirel::PreparedPicture prepared =
            Sumirel::PreparePicture(source, folder, "20241213", limits);
        benchmark::DoNotOptimize(prepared.ThumbHeight);
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    state.counters["photo_MB"] = static_cast<double>(photo.size()) / 1e6;
}
BENCHMARK(BM_PreparePhoto12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-photo") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        return file.open(QIODevice::WriteOnly) && file.write(Photo()) > 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
