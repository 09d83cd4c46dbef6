// Framer throughput in both modes, next to a memcpy of the same bytes.
// Goals: receiving 4 KiB packets at 0.8 of memcpy in mode 1 and 0.3 in mode
// 0 (the x_memcpy counter); 35 million 20-byte packets a second in each mode.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <memory>
#include <vector>

#include "common/PacketFramer.h"

namespace {

constexpr int kPackets = 64;

// This thread's processor time in seconds: other load on the machine does not count.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Sink {
    size_t bytes = 0;
    static void Callback(void* ctx, int count, const uint8_t* const*, const int32_t* lengths) {
        auto* s = static_cast<Sink*>(ctx);
        for (int i = 0; i < count; ++i) s->bytes += static_cast<size_t>(lengths[i]);
    }
};

// The wire bytes of kPackets packets of the given payload size, as the device frames them.
std::vector<uint8_t> Wire(int mode, int size) {
    std::vector<uint8_t> wire;
    struct Out { std::vector<uint8_t>* w; } out{&wire};
    auto cb = [](void* ctx, int count, const uint8_t* const* pieces, const int32_t* lengths) {
        auto* o = static_cast<Out*>(ctx);
        for (int i = 0; i < count; ++i) o->w->insert(o->w->end(), pieces[i], pieces[i] + lengths[i]);
    };
    CPacketFramer f(cb, &out, 0);
    f.SetMode(mode);
    CPacketBuffer w(mode, 0xFF, size + 1, 0);
    std::vector<uint8_t> payload(static_cast<size_t>(size), 'a');
    w.AppendBytes(payload.data(), size);
    for (int i = 0; i < kPackets; ++i) f.Send(w);
    return wire;
}

// The reference for receiving: each packet's bytes copied into one buffer
// (the assembly buffer's part), cache-hot. Seconds per round of kPackets.
double MemcpyRound(const std::vector<uint8_t>& src, int size) {
    std::vector<uint8_t> dst(static_cast<size_t>(size));
    const auto round = [&] {
        for (int i = 0; i < kPackets; ++i) {
            std::memcpy(dst.data(), src.data() + static_cast<size_t>(i) * size, static_cast<size_t>(size));
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
    };
    std::vector<double> times;
    for (int rep = 0; rep < 9; ++rep) {
        const int rounds = 2000;
        const double start = CpuSeconds();
        for (int r = 0; r < rounds; ++r) round();
        times.push_back((CpuSeconds() - start) / rounds);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Receiving kPackets packets; "x_memcpy" is the receive speed as a share of a
// memcpy of the same payload bytes measured in the same run.
void BM_Receive(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int size = static_cast<int>(state.range(1));
    std::vector<uint8_t> wire = Wire(mode, size);
    CPacketFramer f(nullptr, nullptr, 0);
    f.SetMode(mode);
    const double start = CpuSeconds();
    for (auto _ : state) {
        int32_t pos = 0;
        while (pos < static_cast<int32_t>(wire.size())) {
            CPacket* p = f.Parse(wire.data(), pos, static_cast<int32_t>(wire.size()));
            benchmark::DoNotOptimize(p);
        }
    }
    const double perRound = (CpuSeconds() - start) / static_cast<double>(state.iterations());
    const std::vector<uint8_t> payload(static_cast<size_t>(size) * kPackets, 'a');
    state.counters["x_memcpy"] = MemcpyRound(payload, size) / perRound;
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPackets,
                                                     benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPackets * size);
}

// Sent a segment a call, as discovery sends its datagrams, or in batches of
// 16 KiB as the client's core hands its replies to the control.
void SendPackets(benchmark::State& state, int32_t batch) {
    const int mode = static_cast<int>(state.range(0));
    const int size = static_cast<int>(state.range(1));
    Sink sink;
    CPacketFramer f(&Sink::Callback, &sink, 0);
    f.SetMode(mode);
    f.SetSendBatch(batch);
    CPacketBuffer w(mode, 0xFF, size + 1, 0);
    std::vector<uint8_t> payload(static_cast<size_t>(size), 'a');
    w.AppendBytes(payload.data(), size);
    for (auto _ : state) {
        for (int i = 0; i < kPackets; ++i) f.Send(w);
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPackets * size);
}

void BM_Send(benchmark::State& state) { SendPackets(state, 0); }
void BM_SendBatched(benchmark::State& state) { SendPackets(state, 16 * 1024); }

// The reference: the same payload bytes of each packet copied into one buffer.
void BM_Memcpy(benchmark::State& state) {
    const int size = static_cast<int>(state.range(1));
    std::vector<uint8_t> src(static_cast<size_t>(size) * kPackets, 'a'), dst(static_cast<size_t>(size));
    for (auto _ : state) {
        for (int i = 0; i < kPackets; ++i) {
            std::memcpy(dst.data(), src.data() + static_cast<size_t>(i) * size, static_cast<size_t>(size));
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPackets * size);
}

// One 64 MiB mode-1 packet (4096-byte segments, as a host sends a large
// STOREFILE) fed in 20480-byte reads, as a socket hands them out.
constexpr int kLargePacket = CPacketFramer::kMaxPacket;
constexpr int kReadSize = 20480;

void BM_ReceiveLargePacket(benchmark::State& state) {
    static const std::vector<uint8_t> wire = [] {
        std::vector<uint8_t> w;
        struct Out { std::vector<uint8_t>* w; } out{&w};
        CPacketFramer f([](void* ctx, int count, const uint8_t* const* pieces, const int32_t* lengths) {
            auto* o = static_cast<Out*>(ctx);
            for (int i = 0; i < count; ++i) o->w->insert(o->w->end(), pieces[i], pieces[i] + lengths[i]);
        }, &out, 0);
        f.SetMode(1);
        CPacketBuffer writer(1, 0xFF, kLargePacket + 1, 0);
        std::vector<uint8_t> payload(kLargePacket, 'a');
        writer.AppendBytes(payload.data(), kLargePacket);
        f.Send(writer);
        return w;
    }();
    for (auto _ : state) {
        // A fresh framer each time: the growth from one step is what is measured.
        CPacketFramer f(nullptr, nullptr, 0);
        f.SetMode(1);
        const int32_t total = static_cast<int32_t>(wire.size());
        for (int32_t at = 0; at < total; at += kReadSize) {
            const int32_t end = std::min(total, at + kReadSize);
            int32_t pos = 0;
            while (pos < end - at) {
                CPacket* p = f.Parse(wire.data() + at, pos, end - at);
                benchmark::DoNotOptimize(p);
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLargePacket);
}

void BM_MemcpyLargePacket(benchmark::State& state) {
    std::vector<uint8_t> src(kLargePacket, 'a');
    for (auto _ : state) {
        std::vector<uint8_t> dst(kLargePacket);
        for (int at = 0; at < kLargePacket; at += kReadSize)
            std::memcpy(dst.data() + at, src.data() + at, static_cast<size_t>(std::min(kReadSize, kLargePacket - at)));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLargePacket);
}

BENCHMARK(BM_MemcpyLargePacket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveLargePacket)->Unit(benchmark::kMillisecond);

#define FRAMER_ARGS ->ArgNames({"mode", "bytes"})->Args({0, 20})->Args({0, 4096})->Args({1, 20})->Args({1, 4096})
BENCHMARK(BM_Memcpy) FRAMER_ARGS;
BENCHMARK(BM_Receive) FRAMER_ARGS;
BENCHMARK(BM_Send) FRAMER_ARGS;
BENCHMARK(BM_SendBatched) FRAMER_ARGS;

}  // namespace

BENCHMARK_MAIN();
