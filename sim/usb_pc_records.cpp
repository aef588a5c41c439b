/*
 * Runs list, upload, cancel and download transfers against a UsbPc and tells each result as a log
 * line through `note`. Transfers of several steps are chained through callbacks: a step's
 * completion writes or reports its result and then issues the next request, and a failed request
 * ends the chain with one line. Because every framed request resets the sequence counters in the
 * UsbPc, the steps must run one after another. The callbacks hold the UsbPc by reference, so it
 * has to outlive them, while paths and `note` are copied.
 */
#include "sim/usb_pc_records.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

namespace sim
{

namespace
{

constexpr size_t RECORD = 52;

// Most significant byte first: 00 01 00 02 reads as 65538.
uint32_t be32(const uint8_t *at)
{
    return uint32_t(at[0] << 24 | at[1] << 16 | at[2] << 8 | at[3]);
}

// An empty file gives an empty vector and an unopened one gives nullopt; usb_pc_rec_down needs the
// difference, because a tail may be empty.
std::optional<UsbPc::Bytes> read_bytes(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return UsbPc::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces an existing file. A file that could not be opened also gives false, since the write on
// it then fails.
bool write_bytes(const std::filesystem::path &file, const UsbPc::Bytes &bytes)
{
    std::ofstream out(file, std::ios::binary);
    return bool(out.write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size())));
}

/// The log line of a message that did not end well.
std::string ending(const UsbPc::Message &message)
{
    if (message.end == UsbPc::Message::End::Nack)
        return "nack after " + std::to_string(message.frames) + " frames";
    return "failed: " + message.error;
}

// Appended to the full name, extension included: "a.rec" with ".hdr" becomes "a.rec.hdr".
std::filesystem::path with_suffix(const std::filesystem::path &file, const char *suffix)
{
    return std::filesystem::path(file.string() + suffix);
}

} // namespace

// Reads fixed offsets up to byte 49, so `record` must point at a whole record. The index is two
// bytes, high first: 01 02 prints as 258. The name takes at most the 30 bytes from 2 to 31 and
// needs no terminator when it fills them.
std::string usb_pc_list_line(const uint8_t *record)
{
    std::string name;
    for (size_t i = 2; i < 32 && record[i] != 0; ++i)
        name.push_back(char(record[i]));
    return "rec " + std::to_string(record[0] << 8 | record[1]) + " \"" + name + "\" " +
           std::to_string(be32(record + 32)) + " " + std::to_string(be32(record + 36)) + " " +
           std::to_string(be32(record + 40)) + " " + std::to_string(record[48]) + " " +
           std::to_string(record[49]);
}

void usb_pc_rec_list(UsbPc &pc, UsbPcNote note)
{
    pc.framed_read(0x0622, {}, [note](const UsbPc::Message &message) {
        if (!message.ok())
            return note("rec-list " + ending(message));
        // The division and the loop below both ignore an incomplete record at the end: 110 bytes
        // count as 2 records, read at 0 and 52.
        note("rec-list " + std::to_string(message.data.size() / RECORD));
        for (size_t at = 0; at + RECORD <= message.data.size(); at += RECORD)
            note(usb_pc_list_line(message.data.data() + at));
    });
}

// Three framed reads with the same two-byte index as data stage: header, tail, then stream. Files
// already written stay when a later step fails.
void usb_pc_rec_up(UsbPc &pc, uint16_t index, const std::filesystem::path &file, UsbPcNote note)
{
    const auto stage = UsbPc::index_stage(index);
    pc.framed_read(0x0623, stage, [&pc, stage, file, note](const UsbPc::Message &header) {
        if (!header.ok())
            return note("rec-up header " + ending(header));
        write_bytes(with_suffix(file, ".hdr"), header.data);
        note("rec-up header " + std::to_string(header.data.size()));
        pc.framed_read(0x0624, stage, [&pc, stage, file, note](const UsbPc::Message &tail) {
            if (!tail.ok())
                return note("rec-up tail " + ending(tail));
            write_bytes(with_suffix(file, ".tail"), tail.data);
            note("rec-up tail " + std::to_string(tail.data.size()));
            pc.framed_read(0x0625, stage, [file, note](const UsbPc::Message &stream) {
                if (!stream.ok())
                    return note("rec-up stream " + ending(stream));
                if (!write_bytes(file, stream.data))
                    return note("rec-up stream failed: cannot write " + file.string());
                note("rec-up stream " + std::to_string(stream.data.size()) + " " +
                     std::to_string(stream.frames));
            });
        });
    });
}

// A plain control request without a data stage. It bypasses framed_request and so leaves the
// sequence counters of a running transfer alone.
void usb_pc_rec_cancel(UsbPc &pc, UsbPcNote note)
{
    pc.control(UsbPc::vendor_write(0x0626, 0), {}, [note](const UsbPc::Result &result) {
        note(result.ok() ? "rec-cancel done" : "rec-cancel failed");
    });
}

// Sends the stream first, then the header, then the tail, each after the previous write succeeded.
void usb_pc_rec_down(UsbPc &pc, const std::filesystem::path &stream_file,
                     const std::filesystem::path &header_file,
                     const std::filesystem::path &tail_file, UsbPcNote note)
{
    // All three files are tried before the first request, so an unreadable one is reported without
    // the receiver having been asked for anything.
    for (const auto &file : {stream_file, header_file, tail_file}) {
        if (!read_bytes(file))
            return note("rec-down failed: cannot read " + file.string());
    }
    auto stream = std::make_shared<UsbPc::Bytes>(*read_bytes(stream_file));
    auto header = std::make_shared<UsbPc::Bytes>(*read_bytes(header_file));
    auto tail = std::make_shared<UsbPc::Bytes>(*read_bytes(tail_file));
    // Noted now because the stream is moved away below and the log line needs its size later.
    const size_t bytes = stream->size();
    pc.framed_write(
        0x0635, std::move(*stream), [&pc, header, tail, bytes, note](const UsbPc::Result &sent) {
            if (!sent.ok())
                return note("rec-down stream failed");
            note("rec-down stream " + std::to_string(bytes));
            pc.framed_write(0x0633, std::move(*header), [&pc, tail, note](const UsbPc::Result &h) {
                if (!h.ok())
                    return note("rec-down header failed");
                note("rec-down header");
                const size_t size = tail->size();
                const auto told = [note, size](const UsbPc::Result &t) {
                    note(t.ok() ? "rec-down tail " + std::to_string(size) : "rec-down tail failed");
                };
                // framed_write would send one empty frame even for an empty tail, so here the
                // request goes out alone, with no message after it.
                if (size == 0)
                    return pc.framed_request(0x0634, {}, told);
                pc.framed_write(0x0634, std::move(*tail), told);
            });
        });
}

} // namespace sim
