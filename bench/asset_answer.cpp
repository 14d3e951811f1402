// Benchmark: answering the largest entry of the embedded page set (lookup and Brotli
// decompression) against a plain copy of the same bytes; and the table's size against the
// raw page set. Prints figures; asserts nothing.
#include "asset_responder.h"
#include "asset_table.h"

#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace quorvel;
using Clock = std::chrono::steady_clock;

// Runs `work` in `rounds` batches of `perRound` calls and keeps each batch's mean per call. It
// returns the middle batch after sorting, so a single slow batch does not move the figure. rounds
// must be at least 1, or samples is empty.
template <typename F>
double medianMicroseconds(F &&work, int rounds, int perRound)
{
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < perRound; ++i)
            work();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / perRound);
    }
    std::sort(samples.begin(), samples.end());
    // With 15 rounds this is index 7, the 8th fastest batch; for an even count it takes the upper
    // of the two middle values.
    return samples[samples.size() / 2];
}

int main()
{
    const AssetTable &table = AssetTable::embedded();
    if (table.entries().empty()) {
        std::printf("the embedded page set is empty\n");
        return 1;
    }
    std::size_t raw = 0, packed = 0;
    // Starting from the first entry with a strict >, the earliest of several equally large entries
    // wins.
    const AssetEntry *largest = &table.entries().front();
    for (const AssetEntry &entry : table.entries()) {
        raw += entry.originalSize;
        packed += entry.compressedSize;
        if (entry.originalSize > largest->originalSize)
            largest = &entry;
    }

    const AssetResponder responder(table);
    const QUrl url(QStringLiteral("quorvel://app") + QString::fromUtf8(largest->path.data(), largest->path.size()));
    // Decompressed once, outside the timing, so the copy loop measures only allocating and copying
    // a buffer of the same size as each answer body.
    const QByteArray original = *table.read(largest->path);
    // Each iteration adds a size into this volatile, so the compiler cannot drop the timed work as
    // unused.
    volatile std::size_t sink = 0;

    const double answer = medianMicroseconds([&] { sink = sink + responder.answer(url)->body.size(); }, 15, 50);
    const double copy = medianMicroseconds([&] {
        QByteArray bytes(original.size(), Qt::Uninitialized);
        std::memcpy(bytes.data(), original.constData(), original.size());
        sink = sink + bytes.size();
    }, 15, 50);

    std::printf("largest entry: %.*s, %zu bytes (%zu compressed)\n", int(largest->path.size()),
                largest->path.data(), largest->originalSize, largest->compressedSize);
    std::printf("asset answer (lookup + Brotli decompression): %.1f us\n", answer);
    std::printf("plain copy of the same bytes:                 %.1f us\n", copy);
    std::printf("ratio answer / copy: %.1f\n", answer / copy);
    std::printf("embedded table: %zu bytes compressed for %zu bytes raw in %zu entries (%.1f %% of raw)\n",
                packed, raw, table.entries().size(), 100.0 * double(packed) / double(raw));
    return 0;
}
