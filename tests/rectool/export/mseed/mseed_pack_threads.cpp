// Workers packing miniSEED records at once, as the export's do, for a run
// under helgrind, which sees every access inside libmseed too: the main
// thread prepares the packing before it starts them, and any race is an
// error. Exits with status 1 when a packing fails.

#include <cstdio>
#include <thread>
#include <vector>

#include "rectool/export/mseed/mseed_records.h"
#include "rectool/support/field_traces.h"

int main() {
    const field::Traces traces = field::acrossGapOverlapAndMidnight();
    rectool::prepareMseedPacking();
    std::vector<std::thread> workers;
    std::vector<int> failed(4, 0);
    for (std::size_t w = 0; w < failed.size(); ++w) {
        workers.emplace_back([&traces, &failed, w] {
            const std::vector<field::Block>& blocks = traces.channels[w % 2];
            const rectool::MseedStream stream{"XX",
                                              "STA",
                                              "",
                                              w % 2 == 0 ? "HH1" : "HH2",
                                              traces.sampleRate,
                                              traces.msPerSample,
                                              rectool::MseedEncoding::steim2,
                                              512};
            for (const field::Block& block : blocks) {
                const rectool::TimedSamples runs[] = {{block.startMs, block.samples}};
                std::vector<std::uint8_t> records;
                failed[w] |= rectool::packMseedRecords(stream, runs, records) ? 0 : 1;
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const int f : failed) {
        if (f != 0) {
            std::fprintf(stderr, "a packing failed\n");
            return 1;
        }
    }
    return 0;
}
