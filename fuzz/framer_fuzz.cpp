// Arbitrary bytes through the framer in both modes; every field of every
// packet is read with each reader. The first byte chooses the mode (bit 0)
// and whether a sink takes long packets (bit 1); the third byte chooses which
// growths of the assembly buffer fail (bit n: every growth numbered n modulo
// 8), so the discarding of a packet that cannot grow is explored too.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/PacketFramer.h"

namespace {

void ReadAll(CPacket& p) {
    char text[64];
    char16_t wide[64];
    uint8_t raw[64];
    for (int guard = 0; p.BytesLeft() > 0 && guard < 100000; ++guard) {
        p.PeekByte(-1);
        p.GetInt(0);
        p.GetLong(0);
        p.GetULong(0);
        p.GetString(text, sizeof text);
        p.GetString(nullptr, 0);
        p.GetWide(wide, 64, false);
        p.GetWide(wide, 64, true);
        p.GetWide(nullptr, 0, false);
        p.CopyRest(raw, sizeof raw);
        p.CommandLength();
        p.FieldExtent();
        std::unique_ptr<CPacket> rest(p.CloneRest());
        int before = p.GetPosition();
        switch (guard % 5) {
        case 0: p.NextField(); break;
        case 1: p.NextSubField(); break;
        case 2: p.NextItem(); break;
        case 3: p.NextRecord(); break;
        default: p.NextCommand(); break;
        }
        if (p.GetPosition() == before) p.Advance(1);
    }
}

// A framer whose growths fail as the input says.
class FailingFramer : public CPacketFramer {
public:
    FailingFramer(uint32_t codePage, uint8_t failures) : CPacketFramer(nullptr, nullptr, codePage), m_failures(failures) {}

protected:
    uint8_t* ResizeAssembly(uint8_t* buffer, int32_t used, int32_t size) override {
        if (m_failures & (1u << (m_growths++ % 8))) return nullptr;
        return CPacketFramer::ResizeAssembly(buffer, used, size);
    }

private:
    uint8_t m_failures;
    unsigned m_growths = 0;
};

// Takes a long packet when its head asks it to, and holds the framer to the
// order of its calls: Take only while it has the packet, Complete once, End
// after every packet it took.
class CheckingSink : public CPacketSink {
public:
    int32_t Begin(CPacket& head) override {
        if (m_taking) std::abort();
        if (head.GetLength() < 1 || (head.GetData()[0] & 1) == 0) return -1;
        m_taking = true;
        m_complete = false;
        return head.GetLength() / 2;
    }
    void Take(const uint8_t* bytes, int32_t count) override {
        if (!m_taking || m_complete || count <= 0) std::abort();
        volatile uint8_t sum = 0;
        for (int32_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
        m_taken += count;
        if (m_taken > CPacketFramer::kMaxPacket) std::abort();
    }
    void Complete() override {
        if (!m_taking || m_complete) std::abort();
        m_complete = true;
    }
    void End() override {
        if (!m_taking) std::abort();
        m_taking = false;
        m_taken = 0;
    }

private:
    bool m_taking = false, m_complete = false;
    int64_t m_taken = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int mode = data[0] & 1;
    const bool streams = (data[0] & 2) != 0;
    const uint8_t delimiter = data[1];
    const uint8_t failures = data[2];
    data += 3;
    size -= 3;
    FailingFramer f(mode ? 65001u : 1252u, failures);
    f.SetMode(mode);
    f.SetCommandDelimiter(delimiter);
    CheckingSink sink;
    if (streams) f.SetSink(&sink);
    int32_t pos = 0;
    const int32_t len = static_cast<int32_t>(size);
    while (pos < len) {
        CPacket* p = f.Parse(data, pos, len);
        if (p && (p->GetLength() > CPacketFramer::kMaxPacket || p->GetLength() > f.GetCapacity())) std::abort();
        if (p) ReadAll(*p);
    }
    f.Reset();
    return 0;
}
