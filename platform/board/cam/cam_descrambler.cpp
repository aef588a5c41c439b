// Model of a module's descrambler.
#include "platform/board/cam/cam_descrambler.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <dvbcsa/dvbcsa.h>
}

namespace sim
{

// An even and odd libdvbcsa key pair, scheduled once from two 8-byte words. It owns both keys and
// frees them, so copying is deleted: a copy would free them twice. Streams share one pair through
// shared_ptr.
struct CamDescrambler::Words {
    dvbcsa_key_s *even = dvbcsa_key_alloc();
    dvbcsa_key_s *odd = dvbcsa_key_alloc();
    Words(const uint8_t *cw_even, const uint8_t *cw_odd)
    {
        dvbcsa_key_set(cw_even, even);
        dvbcsa_key_set(cw_odd, odd);
    }
    ~Words()
    {
        dvbcsa_key_free(even);
        dvbcsa_key_free(odd);
    }
    Words(const Words &) = delete;
    Words &operator=(const Words &) = delete;
};

CamDescrambler::CamDescrambler() = default;
CamDescrambler::~CamDescrambler() = default;

namespace
{

constexpr uint8_t CA_DESCRIPTOR = 0x09;
constexpr size_t WORDS_AT = 6; ///< tag, length, CA_system_ID, CA_PID, then the two words

} // namespace

// Parses into locals and touches programmes_ only at the end, so a refused APDU leaves the earlier
// state intact.
bool CamDescrambler::ca_pmt(const std::vector<uint8_t> &apdu)
{
    if (apdu.size() < 4 || apdu[0] != 0x9F || apdu[1] != 0x80 || apdu[2] != 0x32)
        return false;
    size_t at = 3;
    size_t length = apdu[at];
    // Long-form length: the low 7 bits count the length bytes that follow, so 0x82 0x01 0x2C gives
    // 300.
    if (length == 0x81 || length == 0x82) {
        const size_t bytes = length & 0x7F;
        if (apdu.size() < at + 1 + bytes)
            return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i)
            length = length << 8 | apdu[at + 1 + i];
        at += 1 + bytes;
    } else if (length > 0x7F) {
        return false;
    } else {
        at += 1;
    }
    // The body needs at least 6 bytes: list management, programme number (2), version, and the
    // programme info length (2).
    const size_t end = at + length;
    if (end > apdu.size() || length < 6)
        return false;
    const uint16_t programme = uint16_t(apdu[at + 1] << 8 | apdu[at + 2]);
    at += 4;
    // The words of the first descriptor of an announced system in an info loop; null when none.
    std::shared_ptr<Words> none;
    const auto info = [&](size_t from, size_t bytes) -> std::shared_ptr<Words> {
        if (bytes == 0)
            return none;
        size_t d = from + 1; // cmd_id
        const size_t stop = from + bytes;
        while (d + 2 <= stop) {
            const size_t size = 2 + size_t(apdu[d + 1]);
            if (d + size > stop)
                break;
            const uint16_t id = uint16_t(apdu[d + 2] << 8 | apdu[d + 3]);
            // The size must cover the 6 bytes before the words plus 16 bytes of words, so a
            // descriptor length byte of at least 20.
            if (apdu[d] == CA_DESCRIPTOR && size >= WORDS_AT + 16 &&
                std::find(systems_.begin(), systems_.end(), id) != systems_.end())
                return std::make_shared<Words>(&apdu[d + WORDS_AT], &apdu[d + WORDS_AT + 8]);
            d += size;
        }
        return none;
    };
    if (at + 2 > end)
        return false;
    const size_t program_info = size_t((apdu[at] & 0x0F) << 8 | apdu[at + 1]);
    if (at + 2 + program_info > end)
        return false;
    const std::shared_ptr<Words> programme_words = info(at + 2, program_info);
    at += 2 + program_info;
    std::map<uint16_t, std::shared_ptr<Words>> streams;
    // Fewer than 5 bytes left over cannot hold a stream header and are ignored without refusing
    // the APDU.
    while (at + 5 <= end) {
        const uint16_t pid = uint16_t((apdu[at + 1] & 0x1F) << 8 | apdu[at + 2]);
        const size_t es_info = size_t((apdu[at + 3] & 0x0F) << 8 | apdu[at + 4]);
        if (at + 5 + es_info > end)
            return false;
        std::shared_ptr<Words> words = info(at + 5, es_info);
        // Also reached when the stream has descriptors, but none of an announced system.
        if (!words)
            words = programme_words;
        if (words)
            streams[pid] = words;
        at += 5 + es_info;
    }
    // Stored even when empty, so a CA PMT without usable words stops descrambling for that
    // programme.
    programmes_[programme] = std::move(streams);
    return true;
}

void CamDescrambler::clear()
{
    programmes_.clear();
}

// A PID listed in two programmes appears twice.
std::vector<uint16_t> CamDescrambler::pids() const
{
    std::vector<uint16_t> out;
    for (const auto &[programme, streams] : programmes_)
        for (const auto &[pid, words] : streams)
            out.push_back(pid);
    std::sort(out.begin(), out.end());
    return out;
}

bool CamDescrambler::descramble(uint8_t *packet) const
{
    if (disabled_ || packet[0] != 0x47)
        return false;
    const uint8_t control = packet[3] >> 6;
    if (control < 2)
        return false;
    const uint16_t pid = uint16_t((packet[1] & 0x1F) << 8 | packet[2]);
    const Words *words = nullptr;
    // No break on a match: if several programmes list the PID, the highest programme number
    // supplies the words.
    for (const auto &[programme, streams] : programmes_) {
        const auto found = streams.find(pid);
        if (found != streams.end())
            words = found->second.get();
    }
    if (!words)
        return false;
    // The payload starts after the 4-byte header, plus the adaptation field and its length byte: a
    // length of 9 gives 14.
    size_t payload = 4;
    if (packet[3] & 0x20)
        payload += 1 + size_t(packet[4]);
    // An oversized adaptation length (255 gives 260) must not reach the subtraction, which would
    // wrap. Such a packet, or one without payload, still has its control bits cleared and is
    // counted.
    if (payload < TS_PACKET_SIZE && (packet[3] & 0x10))
        dvbcsa_decrypt(control == 2 ? words->even : words->odd, packet + payload,
                       unsigned(TS_PACKET_SIZE - payload));
    packet[3] &= 0x3F;
    ++descrambled_;
    return true;
}

const PacketBurst &CamDescrambler::pass(const PacketBurst &in)
{
    if (disabled_ || programmes_.empty())
        return in;
    copy_.assign(in.data, in.data + in.count * TS_PACKET_SIZE);
    bool changed = false;
    for (size_t i = 0; i < in.count; ++i)
        changed |= descramble(&copy_[i * TS_PACKET_SIZE]);
    if (!changed)
        return in;
    // Takes over the burst's other fields, then points the data at the copy owned here.
    out_ = in;
    out_.data = copy_.data();
    return out_;
}

} // namespace sim
