/*
 * Checks CPacketFramer, which turns a byte stream into packets and packets into framed segments.
 * On the wire each segment is STX (0x02), a length, ETX (0x03), that many data bytes and a
 * trailer. An ETB (0x17) trailer ends the packet, and an ETX trailer means more segments follow.
 * In mode 0 the length is a single byte; in mode 1 it is decimal digits. Parse takes a buffer, an
 * in-out position and an end, consumes bytes and returns the shared packet object once a packet
 * completes; Send hands each segment to a callback as header, data and trailer pieces.
 * FailingFramer makes buffer growth fail on demand and records discards, and RecordingSink
 * receives a long packet's content as it streams in.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "common/PacketFramer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each int is cut to its low 8 bits, so values from 0 to 255 stand for themselves.
Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
    return b;
}

// The first buffer is taken by value and extended, so Cat(Cat(a, b), c) builds a stream left to
// right without changing the caller's vectors.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Copies GetLength bytes out at once, because the packet's bytes are only kept until the next
// Parse.
std::string AsString(const CPacket* p) {
    return std::string(reinterpret_cast<const char*>(p->GetData()), static_cast<size_t>(p->GetLength()));
}

struct Segment {
    Bytes header, data;
    uint8_t trailer;
};

struct Capture {
    std::vector<Segment> segments;
    // A plain Send gives one segment per call, so exactly three pieces are required: header, data
    // and trailer. A trailer piece that is not one byte long is stored as 0.
    static void Callback(void* ctx, int count, const uint8_t* const* pieces, const int32_t* lengths) {
        ASSERT_EQ(count, 3);
        auto* self = static_cast<Capture*>(ctx);
        self->segments.push_back({Bytes(pieces[0], pieces[0] + lengths[0]), Bytes(pieces[1], pieces[1] + lengths[1]),
                                  lengths[2] == 1 ? pieces[2][0] : uint8_t(0)});
    }
};

// Feeds every chunk in turn, collecting the packets that complete.
std::vector<std::string> Feed(CPacketFramer& f, const std::vector<Bytes>& chunks) {
    std::vector<std::string> out;
    for (const auto& c : chunks) {
        int32_t pos = 0;
        while (pos < static_cast<int32_t>(c.size())) {
            CPacket* p = f.Parse(c.data(), pos, static_cast<int32_t>(c.size()));
            if (p) out.push_back(AsString(p));
        }
    }
    return out;
}

}  // namespace

TEST(FramerReceive, LeadingNoiseIgnoredAndOnePacketMode0) {
    CPacketFramer f(nullptr, nullptr, 0);
    // 0x41 is noise before the first 0x02. The header gives length 5, so "HELLO" is read, and the
    // 0x17 trailer ends the packet with pos at the end of the input.
    Bytes in = Cat(Cat(B({0x41, 0x02, 0x05, 0x03}), Text("HELLO")), B({0x17}));
    int32_t pos = 0;
    CPacket* p = f.Parse(in.data(), pos, static_cast<int32_t>(in.size()));
    ASSERT_TRUE(p);
    EXPECT_EQ(AsString(p), "HELLO");
    EXPECT_EQ(pos, static_cast<int32_t>(in.size()));
}

TEST(FramerReceive, SegmentSplitAcrossCalls) {
    CPacketFramer f(nullptr, nullptr, 0);
    // Cut after the STX, after the first two data bytes and before the trailer. Every call uses
    // its whole input, and only the call that holds the ETB yields the packet.
    std::vector<Bytes> parts = {B({0x02}), Cat(B({0x05, 0x03}), Text("HE")), Text("LLO"), B({0x17})};
    int got = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        int32_t pos = 0;
        CPacket* p = f.Parse(parts[i].data(), pos, static_cast<int32_t>(parts[i].size()));
        EXPECT_EQ(pos, static_cast<int32_t>(parts[i].size()));
        if (p) {
            EXPECT_EQ(i, parts.size() - 1);
            EXPECT_EQ(AsString(p), "HELLO");
            ++got;
        }
    }
    EXPECT_EQ(got, 1);
}

TEST(FramerReceive, MultiSegmentPacketAndTwoPacketsInOneInput) {
    CPacketFramer f(nullptr, nullptr, 0);
    // "AB" ends with ETX, so "C" joins it. That first packet spans 6 + 5 = 11 bytes, which is
    // where pos stops, and the next call reads "D" from there.
    Bytes in = Cat(Cat(B({2, 2, 3, 'A', 'B', 3}), B({2, 1, 3, 'C', 0x17})), B({2, 1, 3, 'D', 0x17}));
    int32_t pos = 0;
    CPacket* p = f.Parse(in.data(), pos, static_cast<int32_t>(in.size()));
    ASSERT_TRUE(p);
    EXPECT_EQ(AsString(p), "ABC");
    EXPECT_EQ(pos, 11);
    p = f.Parse(in.data(), pos, static_cast<int32_t>(in.size()));
    ASSERT_TRUE(p);
    EXPECT_EQ(AsString(p), "D");
    EXPECT_EQ(pos, static_cast<int32_t>(in.size()));
}

TEST(FramerReceive, MalformedHeadersResynchronise) {
    struct Case { const char* name; int mode; Bytes bad; };
    // Mode 0 gets 4 where the ETX belongs; mode 1 gets a letter among its digits, or ten digits.
    // Each bad header must be skipped so that the good segment after it still gives "OK".
    const Case cases[] = {
        {"mode 0, no ETX after length", 0, B({2, 5, 4})},
        {"mode 1, letter in length", 1, B({2, '1', 'x'})},
        {"mode 1, ten length digits", 1, Cat(B({2}), Text("1000000000"))},
    };
    for (const auto& c : cases) {
        CPacketFramer f(nullptr, nullptr, 0);
        f.SetMode(c.mode);
        Bytes good = c.mode == 1 ? B({2, '2', 3, 'O', 'K', 0x17}) : B({2, 2, 3, 'O', 'K', 0x17});
        auto out = Feed(f, {c.bad, good});
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0], "OK") << c.name;
    }
}

TEST(FramerReceive, NineDigitLengthAccepted) {
    CPacketFramer f(nullptr, nullptr, 0);
    f.SetMode(1);
    // Nine digits with leading zeros read as 2, so nine digits are within the limit that ten
    // digits exceed above.
    Bytes in = Cat(B({2}), Text("000000002"));
    in = Cat(in, B({3, 'h', 'i', 0x17}));
    auto out = Feed(f, {in});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "hi");
}

TEST(FramerReceive, BadTrailerKeepsAssembledBytes) {
    CPacketFramer f(nullptr, nullptr, 0);
    // 0x55 is neither ETX nor ETB. The segment's "AB" is kept, and the next segment's "C"
    // completes "ABC".
    auto out = Feed(f, {B({2, 2, 3, 'A', 'B', 0x55}), B({2, 1, 3, 'C', 0x17})});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "ABC");
}

TEST(FramerReceive, EmptySegmentsAndLargeMode1Packet) {
    CPacketFramer f(nullptr, nullptr, 0);
    f.SetMode(1);
    std::string big(5000, 'z');
    big[4999] = 'e';
    // {2, 3, 3} has no length digits and no data before its ETX trailer, and it adds no bytes. The
    // 5000-byte segment after it ends in 'e', so a lost last byte would show.
    Bytes in = Cat(Cat(B({2, 3, 3}), Cat(Cat(B({2}), Text("5000")), B({3}))), Cat(Text(big), B({0x17})));
    auto out = Feed(f, {in});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], big);
    EXPECT_GE(f.GetCapacity(), 5000);
}

TEST(FramerReceive, PacketBytesStayValidUntilNextCall) {
    CPacketFramer f(nullptr, nullptr, 0);
    Bytes in = B({2, 1, 3, 'X', 0x17, 2, 1, 3, 'Y', 0x17});
    int32_t pos = 0;
    // An end of 5 covers only the first packet. The framer then stays Delivered with one byte used
    // until the next call, which goes on from pos to read "Y".
    CPacket* p = f.Parse(in.data(), pos, 5);
    ASSERT_TRUE(p);
    EXPECT_EQ(f.GetState(), CPacketFramer::State::Delivered);
    EXPECT_EQ(f.GetUsed(), 1);
    p = f.Parse(in.data(), pos, static_cast<int32_t>(in.size()));
    ASSERT_TRUE(p);
    EXPECT_EQ(AsString(p), "Y");
}

TEST(FramerReceive, ResetDropsPartialPacket) {
    CPacketFramer f(nullptr, nullptr, 0);
    // Leaves "AB" assembled, plus the next segment's header and one of its five data bytes
    // pending; Reset must drop all of them.
    Feed(f, {B({2, 2, 3, 'A', 'B', 3, 2, 5, 3, 'x'})});
    f.Reset();
    auto out = Feed(f, {B({2, 1, 3, 'C', 0x17})});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "C");
}

namespace {
// Fails the given number of assembly growths, then grows normally.
class FailingFramer : public CPacketFramer {
public:
    // Registers its own discard callback with itself as context, so each discard is appended to
    // the discarded list.
    explicit FailingFramer(int failures) : CPacketFramer(nullptr, nullptr, 0), failures(failures) {
        SetDiscardCallback(&FailingFramer::OnDiscard, this);
    }
    int failures;
    // INT32_MAX by default, so only the failure count refuses growth until a test lowers this
    // value.
    int32_t refuseFrom = INT32_MAX;  // growths to this size or more fail
    int resizes = 0;
    std::vector<std::pair<FramerDiscard, int64_t>> discarded;
protected:
    // Counts every call. Returning nullptr reports a failed growth: first for sizes at or past
    // refuseFrom, then while failures remain. Otherwise the base class grows the buffer.
    uint8_t* ResizeAssembly(uint8_t* buffer, int32_t used, int32_t size) override {
        ++resizes;
        if (size >= refuseFrom) return nullptr;
        if (failures > 0) {
            --failures;
            return nullptr;
        }
        return CPacketFramer::ResizeAssembly(buffer, used, size);
    }
private:
    static void OnDiscard(void* ctx, FramerDiscard reason, int64_t received) {
        static_cast<FailingFramer*>(ctx)->discarded.emplace_back(reason, received);
    }
};

// STX, the data length in decimal, ETX, the data, then the given trailer. For example, "ok" with
// 0x17 becomes 02 '2' 03 'o' 'k' 17.
Bytes Mode1Segment(const std::string& data, uint8_t trailer) {
    return Cat(Cat(Cat(B({2}), Text(std::to_string(data.size()))), B({3})), Cat(Text(data), B({trailer})));
}

// A mode-1 segment of the longest packet, more to follow.
Bytes MaxSegment() {
    // kMaxPacket bytes of 'm' behind their header, with an ETX trailer, so a packet already at the
    // limit still expects more.
    Bytes full = Cat(Cat(B({2}), Text(std::to_string(CPacketFramer::kMaxPacket))), B({3}));
    full.resize(full.size() + CPacketFramer::kMaxPacket, 'm');
    full.push_back(3);
    return full;
}
}  // namespace

TEST(FramerReceive, GrowthFailureDiscardsThePacketToItsEtb) {
    // One packet of two segments, the first split over three reads: the
    // growth fails on the first read, and no later byte of that packet (even
    // once growth works again) is handed out as a packet of its own.
    const std::string head(5000, 'q'), tail = "\xFF" "DELETEFILE";
    // first is 1 + 4 + 1 + 5000 + 1 = 5007 bytes. The reads cut it at 10 (the 6-byte header and 4
    // data bytes) and at 4500. The growth fails on the first read, which drops both segments
    // through second's ETB.
    Bytes first = Mode1Segment(head, 3), second = Mode1Segment(tail, 0x17);
    FailingFramer f(1);
    f.SetMode(1);
    auto out = Feed(f, {Bytes(first.begin(), first.begin() + 10), Bytes(first.begin() + 10, first.begin() + 4500),
                        Bytes(first.begin() + 4500, first.end()), second, Mode1Segment("ok", 0x17)});
    EXPECT_EQ(out, std::vector<std::string>{"ok"});
    // One discard for the whole packet, not one per read or per segment.
    ASSERT_EQ(f.discarded.size(), 1u);
    EXPECT_EQ(f.discarded[0].first, FramerDiscard::kNoMemory);
    // The stream stays in sync and a later packet of the same size assembles.
    out = Feed(f, {Cat(first, second)});
    EXPECT_EQ(out, std::vector<std::string>{head + tail});
}

TEST(FramerReceive, BufferGrowsGeometricallyInWholeSteps) {
    CPacketFramer f(nullptr, nullptr, 0);
    f.SetMode(1);
    const std::string big(1000000, 'b');
    Bytes in = Mode1Segment(big, 0x17);
    // Many small reads: each growth at least doubles, so few reallocations.
    std::vector<Bytes> reads;
    // Reads of 777 bytes cut the 1,000,010-byte segment into 1288 reads, the last of 11 bytes.
    // Capacity must end as a whole number of kGrowStep between 1,000,000 and 2,000,000.
    for (size_t i = 0; i < in.size(); i += 777) reads.emplace_back(in.begin() + i, in.begin() + std::min(in.size(), i + 777));
    auto out = Feed(f, reads);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], big);
    EXPECT_EQ(f.GetCapacity() % CPacketFramer::kGrowStep, 0);
    EXPECT_GE(f.GetCapacity(), 1000000);
    EXPECT_LT(f.GetCapacity(), 2 * 1000000);
}

TEST(FramerReceive, ALongSegmentIsTakenIntoItsFinalSizeAtOnce) {
    // One segment of 3 MB in socket-sized reads: one growth, to its end.
    const std::string big(3000000, 'b');
    const Bytes in = Mode1Segment(big, 0x17);
    std::vector<Bytes> reads;
    // 20480-byte reads of one segment whose header states 3,000,000. A single growth to that
    // length, rounded up to kGrowStep, shows the header's length is used on the first read.
    for (size_t i = 0; i < in.size(); i += 20480) reads.emplace_back(in.begin() + i, in.begin() + std::min(in.size(), i + 20480));
    FailingFramer one(0);
    one.SetMode(1);
    EXPECT_EQ(Feed(one, reads), std::vector<std::string>{big});
    EXPECT_EQ(one.resizes, 1);
    EXPECT_EQ(one.GetCapacity(), (3000000 + CPacketFramer::kGrowStep - 1) / CPacketFramer::kGrowStep * CPacketFramer::kGrowStep);
    // The same bytes in segments of 4096: the packet's length is not known
    // before its end, and the buffer doubles.
    Bytes many;
    // Holds 733 segments of at most 4096 bytes, with ETB only on the last. Each segment's length
    // is known but the packet's is not, so the buffer doubles, taking at most ten resizes.
    for (size_t at = 0; at < big.size(); at += 4096)
        many = Cat(many, Mode1Segment(big.substr(at, 4096), at + 4096 >= big.size() ? 0x17 : 3));
    FailingFramer doubling(0);
    doubling.SetMode(1);
    EXPECT_EQ(Feed(doubling, {many}), std::vector<std::string>{big});
    EXPECT_LE(doubling.resizes, 10);
}

TEST(FramerReceive, AFilesPacketTakesTheLargestSizeOnceItPassesTheLargeMark) {
    // A file's packet in 4096-byte segments: doubling up to the mark, then
    // one growth to the largest packet; its bytes come through whole.
    std::string big(CPacketFramer::kLargePacket + 100000, 'f');
    // Every 4093rd byte takes a letter, so a byte assembled in the wrong place changes the result.
    for (size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('a' + i % 26);
    Bytes many;
    for (size_t at = 0; at < big.size(); at += 4096) {
        const Bytes segment = Mode1Segment(big.substr(at, 4096), at + 4096 >= big.size() ? 0x17 : 3);
        many.insert(many.end(), segment.begin(), segment.end());
    }
    FailingFramer f(0);
    f.SetMode(1);
    EXPECT_EQ(Feed(f, {many}), std::vector<std::string>{big});
    // Past kLargePacket, the next growth goes straight to kMaxPacket, with at most 11 resizes in
    // all.
    EXPECT_EQ(f.GetCapacity(), CPacketFramer::kMaxPacket);
    EXPECT_LE(f.resizes, 11);
    // Without the address space for it, the buffer goes on doubling.
    FailingFramer tight(0);
    tight.SetMode(1);
    // Growth to kMaxPacket is refused, so capacity stops at the next doubling, 2 * kLargePacket.
    // The packet still arrives whole, with no discard.
    tight.refuseFrom = CPacketFramer::kMaxPacket;
    EXPECT_EQ(Feed(tight, {many}), std::vector<std::string>{big});
    EXPECT_EQ(tight.GetCapacity(), 2 * CPacketFramer::kLargePacket);
    EXPECT_TRUE(tight.discarded.empty());
}

TEST(FramerReceive, PacketOverTheMaximumIsDiscardedToItsEtb) {
    FailingFramer f(0);
    f.SetMode(1);
    // The maximum in one segment, then one byte more in a second one.
    Bytes full = MaxSegment();
    // The second segment brings the packet to kMaxPacket + 1 bytes, past the limit. "yz" belongs
    // to the same packet and is dropped with it through its ETB, leaving only "ok".
    auto out = Feed(f, {full, Mode1Segment("x", 3), Mode1Segment("yz", 0x17), Mode1Segment("ok", 0x17)});
    EXPECT_EQ(out, std::vector<std::string>{"ok"});
    ASSERT_EQ(f.discarded.size(), 1u);
    EXPECT_EQ(f.discarded[0].first, FramerDiscard::kTooLong);
    // The count reported is the one that crossed the limit, kMaxPacket + 1, not the number of
    // bytes up to the ETB.
    EXPECT_EQ(f.discarded[0].second, int64_t{CPacketFramer::kMaxPacket} + 1);
    // Exactly the maximum is a packet.
    full.back() = 0x17;
    int32_t pos = 0;
    CPacket* p = f.Parse(full.data(), pos, static_cast<int32_t>(full.size()));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetLength(), CPacketFramer::kMaxPacket);
}

TEST(FramerSend, SegmentsByMode) {
    struct Case { int mode; int size; std::vector<int> chunks; };
    // Mode 0 cuts data into segments of at most 100 bytes, mode 1 into segments of at most 4096.
    // 250 bytes give 100, 100 and 50 in mode 0 but one segment in mode 1, and an empty packet
    // sends nothing.
    const Case cases[] = {
        {0, 250, {100, 100, 50}}, {0, 100, {100}}, {0, 101, {100, 1}},
        {1, 250, {250}},          {1, 4097, {4096, 1}}, {0, 0, {}},
    };
    for (const auto& c : cases) {
        Capture cap;
        CPacketFramer f(&Capture::Callback, &cap, 0);
        f.SetMode(c.mode);
        CPacketBuffer w(c.mode, 0xFF, 8192, 0);
        std::string data;
        for (int i = 0; i < c.size; ++i) data.push_back(static_cast<char>('a' + i % 26));
        w.AppendBytes(data.data(), c.size);
        f.Send(w);
        ASSERT_EQ(cap.segments.size(), c.chunks.size()) << c.mode << "/" << c.size;
        std::string joined;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            const auto& s = cap.segments[i];
            // The mode 0 header carries the length in one byte, the mode 1 header in decimal
            // digits; only the last segment's trailer is ETB.
            Bytes header = c.mode == 1 ? Cat(Cat(B({2}), Text(std::to_string(c.chunks[i]))), B({3}))
                                       : B({2, c.chunks[i], 3});
            EXPECT_EQ(s.header, header);
            EXPECT_EQ(static_cast<int>(s.data.size()), c.chunks[i]);
            EXPECT_EQ(s.trailer, i + 1 == c.chunks.size() ? 0x17 : 0x03);
            joined.append(s.data.begin(), s.data.end());
        }
        EXPECT_EQ(joined, data);
    }
}

TEST(FramerSend, BatchesGiveTheSameBytesInFewerCallsOfWholeSegments) {
    struct Case { int mode, size, batch; bool endsPacket; std::vector<int> segmentsPerCall; };
    // In mode 0 a 100-byte segment takes 104 bytes on the wire, so 4000 bytes make 40 segments. A
    // 150-byte batch fits one segment, and the 80 segments of 8000 bytes go as 64 then 16.
    const Case cases[] = {
        {0, 4000, 16384, true, {40}},         // a mode 0 Ping of 4000 bytes: one call
        {0, 4000, 1000, true, {10, 10, 10, 10}},
        {0, 8000, 1 << 20, true, {64, 16}},   // never more than 64 segments a call
        {0, 250, 150, false, {1, 1, 1}},      // a batch holds whole segments only
        {1, 10000, 16384, true, {3}},
        {1, 20000, 8192, false, {2, 2, 1}},
        {1, 100, 0, true, {1}},
    };
    for (const auto& c : cases) {
        std::string data;
        for (int i = 0; i < c.size; ++i) data.push_back(static_cast<char>(i % 251));
        CPacketBuffer w(c.mode, 0xFF, c.size + 1, 0);
        w.AppendBytes(data.data(), c.size);
        struct Calls {
            Bytes wire;
            std::vector<int> segments;
        } plain, batched;
        // Every segment arrives as three pieces, so count / 3 is the number of segments in one
        // call.
        const auto collect = [](void* context, int count, const uint8_t* const* pieces, const int32_t* lengths) {
            auto* calls = static_cast<Calls*>(context);
            ASSERT_EQ(count % 3, 0);
            calls->segments.push_back(count / 3);
            for (int i = 0; i < count; ++i) calls->wire.insert(calls->wire.end(), pieces[i], pieces[i] + lengths[i]);
        };
        CPacketFramer one(collect, &plain, 0), many(collect, &batched, 0);
        one.SetMode(c.mode);
        many.SetMode(c.mode);
        many.SetSendBatch(c.batch);
        one.Send(w, c.endsPacket);
        many.Send(w, c.endsPacket);
        // Sent twice, the batched framer must give the plain bytes twice and repeat the per-call
        // segment counts, so no batch reaches across two Sends.
        many.Send(w, c.endsPacket);  // a second part starts a batch of its own
        EXPECT_EQ(batched.wire, Cat(plain.wire, plain.wire)) << c.mode << "/" << c.size << "/" << c.batch;
        std::vector<int> twice = c.segmentsPerCall;
        twice.insert(twice.end(), c.segmentsPerCall.begin(), c.segmentsPerCall.end());
        EXPECT_EQ(batched.segments, twice) << c.mode << "/" << c.size << "/" << c.batch;
    }
}

TEST(FramerSend, RoundTripThroughParse) {
    for (int mode : {0, 1}) {
        Capture cap;
        CPacketFramer tx(&Capture::Callback, &cap, 0), rx(nullptr, nullptr, 0);
        tx.SetMode(mode);
        rx.SetMode(mode);
        CPacketBuffer w(mode, 0xFF, 20000, 0);
        // Data made of 0x02 bytes with one 0x17 must not be read as framing, because the length in
        // each header decides where the data ends.
        std::string data(9000, '\x02');  // payload bytes that look like framing
        data[17] = 0x17;
        w.AppendBytes(data.data(), static_cast<int32_t>(data.size()));
        tx.Send(w);
        Bytes wire;
        for (const auto& s : cap.segments) wire = Cat(Cat(Cat(wire, s.header), s.data), B({s.trailer}));
        auto out = Feed(rx, {wire});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], data);
    }
}

TEST(FramerFactories, ShareModeDelimiterAndCodePage) {
    // Code page 1251 and the 0x7E delimiter, both set on the framer, must reach the writer it
    // makes and the packet built from that writer.
    CPacketFramer f(nullptr, nullptr, 1251);
    f.SetMode(1);
    f.SetCommandDelimiter(0x7E);
    std::unique_ptr<CPacketBuffer> w(f.NewDefaultWriter());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetCapacity(), 4096);
    EXPECT_EQ(w->GetMode(), 1);
    EXPECT_EQ(w->GetCommandDelimiter(), 0x7E);
    EXPECT_EQ(w->GetCodePage(), 1251u);
    w->AppendString("ab~cd");
    std::unique_ptr<CPacket> p(f.PacketFromWriter(w.get()));
    ASSERT_TRUE(p);
    // 0x7E is '~', so the first field of "ab~cd" is "ab", two bytes long.
    EXPECT_EQ(p->GetFieldLength(), 2);
    EXPECT_EQ(p->GetCommandDelimiter(), 0x7E);
    EXPECT_EQ(f.PacketFromWriter(nullptr), nullptr);
}

TEST(FramerReceive, WholeInputAndByteAtATimeAgree) {
    // Whole segments are taken in one step; the same stream fed one byte at a
    // time goes through the byte states. Both must give the same packets,
    // through noise, empty segments, malformed headers and bad trailers.
    for (int mode : {0, 1}) {
        uint32_t seed = 99u + static_cast<uint32_t>(mode);
        // A linear congruential generator with a fixed seed per mode, so each round's stream is
        // the same on every run; the low 8 bits of each value are dropped.
        auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        for (int round = 0; round < 300; ++round) {
            Bytes wire;
            for (uint32_t n = next(12); n > 0; --n) {
                const uint32_t kind = next(8);
                // Data is empty one time in three. Mode 0 keeps lengths under 256 because its
                // length is a single byte.
                Bytes data(next(3) == 0 ? 0 : next(300) % (mode == 0 ? 256 : 300), static_cast<uint8_t>('a' + next(26)));
                Bytes header = mode == 1 ? Cat(Cat(B({2}), Text(std::to_string(data.size()))), B({3}))
                                         : B({2, static_cast<int>(data.size()), 3});
                // Kind 0 breaks the header's ETX, kind 1 inserts noise bytes that include ETB and
                // ETX, and kind 2 gives a trailer that is neither.
                if (kind == 0) header.back() = 4;                      // malformed header
                if (kind == 1) wire = Cat(wire, B({0x41, 0x17, 3}));   // noise
                const uint8_t trailer = kind == 2 ? 0x55 : next(2) ? 0x17 : 3;
                wire = Cat(Cat(wire, header), Cat(data, B({trailer})));
            }
            std::vector<Bytes> bytes;
            for (uint8_t b : wire) bytes.push_back({b});
            CPacketFramer whole(nullptr, nullptr, 0), single(nullptr, nullptr, 0);
            whole.SetMode(mode);
            single.SetMode(mode);
            // The two framers must agree on the packets and also end in the same state, holding
            // the same number of bytes.
            ASSERT_EQ(Feed(whole, {wire}), Feed(single, bytes)) << "mode " << mode << " round " << round;
            EXPECT_EQ(whole.GetState(), single.GetState());
            EXPECT_EQ(whole.GetUsed(), single.GetUsed());
        }
    }
}

TEST(FramerReceive, OnePacketObjectIsHandedOutAgain) {
    CPacketFramer f(nullptr, nullptr, 0);
    Bytes in = B({2, 3, 3, 'A', 0xFD, '7', 0x17, 2, 1, 3, 'B', 0x17});
    int32_t pos = 0;
    CPacket* first = f.Parse(in.data(), pos, static_cast<int32_t>(in.size()));
    ASSERT_TRUE(first);
    // NextField moves the cursor past the first field, so GetInt(0) reads 7. The second packet
    // must not inherit that cursor.
    first->NextField();
    EXPECT_EQ(first->GetInt(0), 7);
    CPacket* second = f.Parse(in.data(), pos, static_cast<int32_t>(in.size()));
    EXPECT_EQ(second, first);  // no allocation per packet
    // A new packet in every respect: cursor at the start, its own field measured.
    EXPECT_EQ(second->GetPosition(), 0);
    EXPECT_EQ(second->GetFieldLength(), 1);
    EXPECT_EQ(AsString(second), "B");
}

TEST(FramerReceive, LargeBufferShrinksOnceItsPacketIsDone) {
    CPacketFramer f(nullptr, nullptr, 0);
    f.SetMode(1);
    // One byte over kKeepCapacity: once this packet is released, the buffer goes back to
    // kGrowStep, while a packet half that size keeps its buffer.
    const std::string big(CPacketFramer::kKeepCapacity + 1, 'b');
    const Bytes in = Mode1Segment(big, 0x17), small = Mode1Segment("ok", 0x17);
    int32_t pos = 0;
    CPacket* p = f.Parse(in.data(), pos, static_cast<int32_t>(in.size()));
    ASSERT_TRUE(p);
    EXPECT_EQ(AsString(p), big);  // the handed-out packet is whole until it is released
    f.ReleasePacket();
    EXPECT_EQ(f.GetCapacity(), CPacketFramer::kGrowStep);
    EXPECT_EQ(Feed(f, {small}), std::vector<std::string>{"ok"});
    // The next Parse releases it too; a buffer within the limit is kept.
    const std::string medium(CPacketFramer::kKeepCapacity / 2, 'm');
    // The medium packet's buffer grows for the big one, and releasing the big packet during the
    // small one's Parse shrinks the buffer to kGrowStep.
    EXPECT_EQ(Feed(f, {Mode1Segment(medium, 0x17), in, small}), (std::vector<std::string>{medium, big, "ok"}));
    EXPECT_EQ(f.GetCapacity(), CPacketFramer::kGrowStep);
    EXPECT_EQ(Feed(f, {Mode1Segment(medium, 0x17)}), std::vector<std::string>{medium});
    f.ReleasePacket();
    EXPECT_GT(f.GetCapacity(), CPacketFramer::kGrowStep);
    // A packet dropped for its length gives its buffer back at its ETB.
    FailingFramer g(0);
    g.SetMode(1);
    Bytes full = MaxSegment();
    EXPECT_EQ(Feed(g, {full, Mode1Segment("x", 0x17), small}), std::vector<std::string>{"ok"});
    EXPECT_EQ(g.GetCapacity(), CPacketFramer::kGrowStep);
}

// A two-packet stream cut at every point, in both modes: both packets come
// out whole whatever the cut. Each piece lies in a buffer with an ETX after
// it that is not input, so a read past a piece's end is seen.
TEST(FramerReceive, EverySplitPointOfATwoPacketStream) {
    for (int mode : {0, 1}) {
        // The first packet takes two segments in its mode.
        const std::string first(mode == 0 ? 150 : CPacketFramer::kMode1Chunk + 20, 'p');
        const std::string second = "A\xFDxy";
        Bytes wire;
        CPacketFramer sender(
            [](void* context, int count, const uint8_t* const* pieces, const int32_t* lengths) {
                auto* out = static_cast<Bytes*>(context);
                for (int i = 0; i < count; ++i) out->insert(out->end(), pieces[i], pieces[i] + lengths[i]);
            },
            &wire, 0);
        sender.SetMode(mode);
        for (const std::string& payload : {first, second}) {
            CPacketBuffer writer(mode, 0xFF, static_cast<int32_t>(payload.size()) + 1, 0);
            writer.AppendBytes(payload.data(), static_cast<int32_t>(payload.size()));
            sender.Send(writer);
        }
        for (size_t cut = 0; cut <= wire.size(); ++cut) {
            CPacketFramer receiver(nullptr, nullptr, 0);
            receiver.SetMode(mode);
            std::vector<std::string> packets;
            // A cut at 0 or at the end gives an empty piece, on which Parse is never called.
            for (const auto& [from, to] : {std::pair{size_t{0}, cut}, std::pair{cut, wire.size()}}) {
                Bytes piece(wire.begin() + static_cast<std::ptrdiff_t>(from), wire.begin() + static_cast<std::ptrdiff_t>(to));
                piece.push_back(0x03);  // not input
                int32_t position = 0;
                const int32_t length = static_cast<int32_t>(to - from);
                while (position < length) {
                    if (CPacket* p = receiver.Parse(piece.data(), position, length)) packets.push_back(AsString(p));
                }
                // Parse must stop exactly at the given length and never run onto the trailing
                // 0x03.
                ASSERT_EQ(position, length) << "mode " << mode << " cut " << cut;
            }
            ASSERT_EQ(packets, (std::vector<std::string>{first, second})) << "mode " << mode << " cut " << cut;
        }
    }
}

namespace {
// Takes every packet that begins "S:" past its head; records what it is told.
struct RecordingSink : CPacketSink {
    int offers = 0, completes = 0, ends = 0;
    std::string head, taken;
    bool accept = true;
    int32_t Begin(CPacket& packet) override {
        ++offers;
        head = AsString(&packet);
        // Returning 2 takes the packet, after which the handed-out packet holds only the two bytes
        // "S:"; -1 declines it.
        return accept && head.rfind("S:", 0) == 0 ? 2 : -1;
    }
    void Take(const uint8_t* bytes, int32_t count) override {
        // No content may arrive after Complete.
        EXPECT_EQ(completes, 0);
        taken.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    }
    void Complete() override { ++completes; }
    void End() override { ++ends; }
};

// A packet in segments of the mode's size.
Bytes Segments(const std::string& packet, int mode) {
    // Cuts a packet at the mode's chunk size, with ETB only on the last piece.
    const size_t limit = mode == 1 ? CPacketFramer::kMode1Chunk : CPacketFramer::kMode0Chunk;
    Bytes wire;
    for (size_t at = 0; at < packet.size(); at += limit) {
        const std::string data = packet.substr(at, limit);
        const uint8_t trailer = at + limit >= packet.size() ? 0x17 : 3;
        wire = Cat(wire, mode == 1 ? Mode1Segment(data, trailer)
                                   : Cat(Cat(B({2, static_cast<int>(data.size()), 3}), Text(data)), B({trailer})));
    }
    return wire;
}

std::vector<Bytes> Pieces(const Bytes& wire, size_t size) {
    std::vector<Bytes> pieces;
    for (size_t at = 0; at < wire.size(); at += size)
        pieces.emplace_back(wire.begin() + static_cast<std::ptrdiff_t>(at),
                            wire.begin() + static_cast<std::ptrdiff_t>(std::min(wire.size(), at + size)));
    return pieces;
}
}  // namespace

TEST(FramerSink, ALongPacketsContentGoesToTheSinkAsItArrivesAndItsHeadIsHandedOut) {
    // The content is three times kStreamAt plus 777 bytes, marked every 97 bytes by its position.
    // small is exactly kStreamAt bytes long and is never offered.
    std::string content(CPacketFramer::kStreamAt * 3 + 777, 'c');
    for (size_t i = 0; i < content.size(); i += 97) content[i] = static_cast<char>(i / 97);
    const std::string small = "S:" + std::string(CPacketFramer::kStreamAt - 2, 's');
    struct Case { int mode; size_t piece; };
    // Whole, in socket-sized reads, in reads that cut headers, and one segment of its own.
    for (const Case c : {Case{1, SIZE_MAX}, Case{1, 20480}, Case{0, 333}, Case{2, 65536}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", reads of " << c.piece);
        CPacketFramer f(nullptr, nullptr, 0);
        RecordingSink sink;
        f.SetSink(&sink);
        f.SetMode(c.mode == 2 ? 1 : c.mode);
        const Bytes wire = c.mode == 2 ? Mode1Segment("S:" + content, 0x17) : Segments("S:" + content, c.mode);
        int32_t capacity = 0;
        std::vector<std::string> out;
        for (const Bytes& piece : Pieces(wire, std::min(c.piece, wire.size()))) {
            int32_t pos = 0;
            while (pos < static_cast<int32_t>(piece.size())) {
                if (CPacket* p = f.Parse(piece.data(), pos, static_cast<int32_t>(piece.size()))) {
                    out.push_back(AsString(p));
                    EXPECT_EQ(sink.completes, 1);
                    EXPECT_EQ(sink.ends, 0);  // until it is released
                }
                capacity = std::max(capacity, f.GetCapacity());
            }
        }
        EXPECT_EQ(out, std::vector<std::string>{"S:"});
        EXPECT_TRUE(sink.taken == content);
        EXPECT_EQ(sink.offers, 1);
        EXPECT_EQ(sink.head.substr(0, 2), "S:");
        EXPECT_LE(capacity, CPacketFramer::kStreamAt);  // never the whole packet in memory
        // The next packet releases it; one within the mark is never offered.
        EXPECT_EQ(Feed(f, {Segments(small, c.mode == 0 ? 0 : 1)}), std::vector<std::string>{small});
        EXPECT_EQ(sink.ends, 1);
        EXPECT_EQ(sink.offers, 1);
    }
}

TEST(FramerSink, APacketTheSinkDeclinesIsAssembledWholeAndADroppedOneEndsItsStream) {
    // kStreamAt + 5000 bytes, long enough to be offered to the sink.
    const std::string content(CPacketFramer::kStreamAt + 5000, 'd');
    CPacketFramer f(nullptr, nullptr, 0);
    f.SetMode(1);
    RecordingSink sink;
    f.SetSink(&sink);
    // Not the sink's: whole, offered once.
    EXPECT_EQ(Feed(f, {Segments("T:" + content, 1)}), std::vector<std::string>{"T:" + content});
    EXPECT_EQ(sink.offers, 1);
    EXPECT_TRUE(sink.taken.empty());
    sink.accept = false;
    // With accept false, an "S:" packet is declined as well and arrives whole.
    EXPECT_EQ(Feed(f, {Segments("S:" + content, 1)}), std::vector<std::string>{"S:" + content});
    EXPECT_EQ(sink.offers, 2);
    sink.accept = true;
    // Cut short by a reset: ended, never completed; the next packet is whole.
    const Bytes wire = Segments("S:" + content, 1);
    // All but the last 3000 bytes, so the packet is still streaming when Reset comes.
    Feed(f, {Bytes(wire.begin(), wire.end() - 3000)});
    EXPECT_EQ(sink.offers, 3);
    EXPECT_EQ(sink.ends, 0);
    f.Reset();
    EXPECT_EQ(sink.ends, 1);
    EXPECT_EQ(sink.completes, 0);
    EXPECT_EQ(Feed(f, {Mode1Segment("ok", 0x17)}), std::vector<std::string>{"ok"});
    EXPECT_EQ(sink.ends, 1);
    // Longer than the largest packet: dropped to its ETB, the stream ended at once.
    FailingFramer g(0);
    g.SetMode(1);
    g.SetSink(&sink);
    sink.taken.clear();
    Bytes full = MaxSegment();
    // The first two data bytes become "S:", the head the sink accepts. The data starts kMaxPacket
    // + 1 bytes before the end because of the one-byte ETX trailer.
    full[full.size() - CPacketFramer::kMaxPacket - 1] = 'S';
    full[full.size() - CPacketFramer::kMaxPacket] = ':';
    EXPECT_EQ(Feed(g, {full, Mode1Segment("x", 0x17), Mode1Segment("ok", 0x17)}), std::vector<std::string>{"ok"});
    EXPECT_EQ(sink.offers, 4);
    // A fourth offer and a second End with no Complete, since the packet is dropped on reaching
    // kMaxPacket + 1 bytes.
    EXPECT_EQ(sink.ends, 2);
    EXPECT_EQ(sink.completes, 0);
    ASSERT_EQ(g.discarded.size(), 1u);
    EXPECT_EQ(g.discarded[0].first, FramerDiscard::kTooLong);
    EXPECT_EQ(g.discarded[0].second, int64_t{CPacketFramer::kMaxPacket} + 1);
}
