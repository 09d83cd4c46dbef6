// Segment framing between the host byte stream and whole packets.
//   STX, length, ETX, data, ETB (last segment) or ETX (more follow)
// Mode 0: one binary length byte, at most 100 payload bytes sent a segment.
// Mode 1: the length in decimal digits, at most 4096 sent a segment, UTF-8 text.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/Packet.h"
#include "common/PacketBuffer.h"

constexpr uint8_t FRAME_STX = 0x02;
constexpr uint8_t FRAME_ETX = 0x03;
constexpr uint8_t FRAME_ETB = 0x17;

// Receives outgoing segments as pieces {header, data, trailer} each: one
// segment a call, or whole segments up to the framer's send batch.
using FramerSendCallback = void (*)(void* context, int pieceCount, const uint8_t* const* pieces,
                                    const int32_t* lengths);

// Why a packet was discarded at its ETB instead of being handed out.
enum class FramerDiscard { kNoMemory, kTooLong };
// Told once a packet, when its first byte is discarded; received is the packet's size so far.
using FramerDiscardCallback = void (*)(void* context, FramerDiscard reason, int64_t received);

// Takes the content of a long packet as its segments arrive, so that it is
// never whole in memory. Called from Parse, ReleasePacket and Reset only.
class CPacketSink {
public:
    virtual ~CPacketSink() = default;
    // The first bytes of a packet that passes kStreamAt with more to come:
    // how many of them are its head, which stays in the packet, every byte
    // after it going to Take; -1 leaves the packet to be assembled whole.
    virtual int32_t Begin(CPacket& head) = 0;
    virtual void Take(const uint8_t* bytes, int32_t count) = 0;
    // The packet's ETB arrived: Parse hands out its head now.
    virtual void Complete() = 0;
    // The packet is done with: released after it was handed out, dropped or reset.
    virtual void End() = 0;
};

class CPacketFramer {
public:
    // Where the receiver stands in the stream.
    enum class State {
        Hunting,     // looking for STX
        Length,      // reading the length (a binary byte, or decimal digits up to ETX)
        HeaderEnd,   // mode 0: expecting the ETX after the length byte
        Data,        // reading the segment's data, then its trailer
        Delivered,   // a packet was handed back; its bytes go at the next Parse
    };

    static constexpr int32_t kGrowStep = 4096;
    static constexpr int32_t kMode0Chunk = 100;
    static constexpr int32_t kMode1Chunk = 4096;
    // A send batch holds at most this many segments, each header at most
    // kMaxHeader bytes (STX, the length's digits, ETX).
    static constexpr int kMaxBatchSegments = 64;
    static constexpr int kMaxHeader = 12;
    static constexpr int kMaxLengthDigits = 9;
    // The longest packet assembled, as long as the largest file a host may store.
    static constexpr int32_t kMaxPacket = 64 * 1024 * 1024;
    // An assembly buffer grown past this is given back once its packet is
    // done: one large file transfer does not keep its memory for the session.
    static constexpr int32_t kKeepCapacity = 256 * 1024;
    // A packet grown past this is a file's: see Grow.
    static constexpr int32_t kLargePacket = 4 * 1024 * 1024;
    // A packet that passes this is offered to the sink, if one is set.
    static constexpr int32_t kStreamAt = kKeepCapacity;

    CPacketFramer(FramerSendCallback send, void* context, uint32_t codePage);
    virtual ~CPacketFramer();

    CPacketFramer(const CPacketFramer&) = delete;
    CPacketFramer& operator=(const CPacketFramer&) = delete;

    // Returns a packet when one is complete, else null; position moves to just
    // after the ETB, or to the end of the input. The packet is the framer's own
    // object, handed out again for every packet, and reads the assembly buffer
    // in place: it is valid until the next Parse, Reset or the framer's end.
    CPacket* Parse(const uint8_t* input, int32_t& position, int32_t length);
    void Send(const CPacketBuffer& writer) { Send(writer, true); }
    // One part of a packet sent in turn: every segment of a part that does
    // not end the packet ends with ETX. A part that is a whole number of
    // segments (a multiple of 102400 bytes fits both modes) gives the bytes
    // Send gives for the packet whole.
    void Send(const CPacketBuffer& writer, bool endsPacket);
    // The delivered packet is done with: its bytes go now rather than at the
    // next Parse, and a buffer grown past kKeepCapacity shrinks back. The
    // packet Parse handed out is no longer valid.
    void ReleasePacket();

    void SetDiscardCallback(FramerDiscardCallback callback, void* context) {
        m_discard = callback;
        m_discardContext = context;
    }
    // The sink outlives the framer or is unset first.
    void SetSink(CPacketSink* sink) { m_sink = sink; }
    void SetMode(int32_t mode) { m_mode = mode; }
    // Up to this many bytes of content go to one call of the send callback,
    // in whole segments (at least one); 0, the default, gives each segment a
    // call of its own (a datagram each). A batch never spans two Sends.
    void SetSendBatch(int32_t bytes) { m_sendBatch = bytes > 0 ? bytes : 0; }
    void SetCommandDelimiter(uint8_t delimiter) { m_delimiter = delimiter; }
    void SetCodePage(uint32_t codePage) { m_codePage = codePage; }
    int32_t GetMode() const { return m_mode; }
    uint8_t GetCommandDelimiter() const { return m_delimiter; }
    uint32_t GetCodePage() const { return m_codePage; }
    void Reset();

    int32_t GetWriterCapacity() const { return 4096; }
    // Null when memory runs out.
    std::unique_ptr<CPacketBuffer> NewWriter(int32_t capacity) const;
    std::unique_ptr<CPacketBuffer> NewDefaultWriter() const { return NewWriter(GetWriterCapacity()); }
    std::unique_ptr<CPacket> NewPacket(const uint8_t* bytes, int32_t length) const;
    std::unique_ptr<CPacket> PacketFromWriter(const CPacketBuffer* writer) const;

    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetUsed() const { return m_used; }
    State GetState() const { return m_state; }

protected:
    // The assembly buffer made larger, its first used bytes kept; a null
    // result is a growth failure, which leaves the buffer as it was.
    virtual uint8_t* ResizeAssembly(uint8_t* buffer, int32_t used, int32_t size);

private:
    void AppendChunk(const uint8_t* chunk, int32_t count) {
        // The common case inline: room enough and nothing being dropped.
        if (count > 0 && !m_discarding && count <= m_capacity - m_used) {
            CopyBytes(m_buffer + m_used, chunk, count);
            m_used += count;
        } else {
            AppendSlow(chunk, count);
        }
    }
    void AppendSlow(const uint8_t* chunk, int32_t count);
    // memcpy, with the short copies of mode-0 segments done inline.
    static void CopyBytes(uint8_t* to, const uint8_t* from, int32_t count) {
        if (count > 128) {
            std::memcpy(to, from, static_cast<size_t>(count));
        } else if (count >= 16) {
            // 16-byte blocks, the last one overlapping the one before.
            for (int32_t i = 0; i + 16 < count; i += 16) std::memcpy(to + i, from + i, 16);
            std::memcpy(to + count - 16, from + count - 16, 16);
        } else {
            for (int32_t i = 0; i < count; ++i) to[i] = from[i];
        }
    }
    bool ReadHeader(const uint8_t* input, int32_t& position, int32_t length);
    CPacket* EndSegment(uint8_t trailer);
    CPacket* Deliver();
    // Offers the packet to the sink once its buffer is full; the rest of the chunk is taken.
    void OfferToSink(const uint8_t* chunk, int32_t count);
    void Stream(const uint8_t* chunk, int32_t count);
    void FlushToSink();
    // The packet is done with; a sink that took it is told.
    void EndPacket();
    CPacket* TakeWholeSegments(const uint8_t* input, int32_t& position, int32_t length);
    // segmentEnd: where the segment being received ends, its length known.
    bool Grow(int64_t needed, int64_t segmentEnd);
    void ShrinkIfLarge();
    void Discard(FramerDiscard reason, int64_t received);

    int32_t m_mode = 0;
    uint8_t m_delimiter = PKT_DEFAULT_DELIMITER;
    FramerSendCallback m_send;
    int32_t m_sendBatch = 0;
    // A batch's headers, and its pieces and their lengths, kept between Sends.
    std::vector<uint8_t> m_batchHeaders;
    std::vector<const uint8_t*> m_batchPieces;
    std::vector<int32_t> m_batchLengths;
    int32_t m_capacity = 0;
    uint8_t* m_buffer = nullptr;
    int32_t m_used = 0;
    State m_state = State::Hunting;
    int32_t m_expected = 0;
    int32_t m_received = 0;
    int m_digits = 0;
    // The packet being received is dropped: its bytes are skipped to its ETB.
    bool m_discarding = false;
    CPacketSink* m_sink = nullptr;
    // The packet was offered to the sink.
    bool m_offered = false;
    // The sink takes the packet: the bytes of its head, which stay in the
    // buffer, and the bytes it took so far.
    int32_t m_head = -1;
    int64_t m_streamed = 0;
    FramerDiscardCallback m_discard = nullptr;
    void* m_discardContext = nullptr;
    void* m_context;
    uint32_t m_codePage;
    // The one packet object handed out by Parse.
    CPacket m_packet{0, PKT_DEFAULT_DELIMITER, nullptr, 0, 0};
};
