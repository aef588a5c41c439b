// Model of a Common Interface module.
#include "platform/board/cam/cam_module.h"

#include <algorithm>
#include <string_view>

#include "platform/chip_regs/ci.h"

namespace sim
{

namespace
{

// Transport tags (EN 50221).
constexpr uint8_t T_SB = 0x80;
constexpr uint8_t T_RCV = 0x81;
constexpr uint8_t T_CREATE_T_C = 0x82;
constexpr uint8_t T_C_T_C_REPLY = 0x83;
constexpr uint8_t T_DELETE_T_C = 0x84;
constexpr uint8_t T_D_T_C_REPLY = 0x85;
constexpr uint8_t T_REQUEST_T_C = 0x86;
constexpr uint8_t T_DATA_LAST = 0xA0;
constexpr uint8_t T_DATA_MORE = 0xA1;

/// The most SPDU bytes the module puts into one T_data_more or T_data_last.
constexpr size_t DATA_CHUNK = 1024;

void append_length(CamBytes &bytes, size_t length)
{
    if (length < 0x80) {
        bytes.push_back(uint8_t(length));
    } else if (length < 0x100) {
        bytes.push_back(0x81);
        bytes.push_back(uint8_t(length));
    } else {
        bytes.push_back(0x82);
        bytes.push_back(uint8_t(length >> 8));
        bytes.push_back(uint8_t(length));
    }
}

void append_text(CamBytes &bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void append_tuple(CamBytes &cis, uint8_t code, const CamBytes &body)
{
    cis.push_back(code);
    cis.push_back(uint8_t(body.size()));
    cis.insert(cis.end(), body.begin(), body.end());
}

} // namespace

CamBytes cam_default_cis(uint16_t cor_address, uint8_t index)
{
    CamBytes cis;
    append_tuple(cis, 0x1D, {0x00, 0x61, 0xFF}); // DEVICE_OA
    CamBytes vers{0x05, 0x00};
    append_text(vers, std::string_view("Simulated\0CA Module\0", 20));
    vers.push_back(0xFF);
    append_tuple(cis, 0x15, vers);                     // VERS_1
    append_tuple(cis, 0x20, {0x34, 0x12, 0x01, 0x00}); // MANFID
    CamBytes config{0x01, index, uint8_t(cor_address), uint8_t(cor_address >> 8), 0x03};
    CamBytes cif{0x41, 0x02};
    append_text(cif, "DVB_CI_V1.00");
    append_tuple(config, 0xC0, cif);       // CCST_CIF
    append_tuple(cis, 0x1A, config);       // CONFIG
    append_tuple(cis, 0x21, {0x02, 0x00}); // FUNCID
    CamBytes entry{uint8_t(0xC0 | index), 0x04, 0x08, 0x22};
    append_tuple(entry, 0xC0, [] {
        CamBytes text;
        append_text(text, std::string_view("DVB_HOST\0", 9));
        return text;
    }()); // STCE_EV
    append_tuple(entry, 0xC1, [] {
        CamBytes text;
        append_text(text, std::string_view("DVB_CI_MODULE\0", 14));
        return text;
    }());                           // STCE_PD
    append_tuple(cis, 0x1B, entry); // CFTABLE_ENTRY
    cis.push_back(0xFF);
    cis.push_back(0x00);
    return cis;
}

CamModule::CamModule(Clock &clock) : CamModule(clock, Config()) {}

CamModule::CamModule(Clock &clock, Config config)
    : clock_(clock), config_(std::move(config)), ready_event_(clock, [this] {
          ready_ = true;
          if (on_ready_change)
              on_ready_change();
      })
{
    if (config_.application) {
        application_ = std::make_unique<CamApplication>(
            clock_, *config_.application,
            [this](uint8_t tcid, CamBytes spdu) { return send_spdu(tcid, std::move(spdu)); });
    }
}

void CamModule::insert()
{
    set_reset(true);
    set_reset(false);
}

void CamModule::set_reset(bool asserted)
{
    const bool was_ready = ready_;
    ready_ = false;
    ready_event_.cancel();
    cor_ = 0;
    clear_interface();
    if (!asserted && config_.ready_delay != NEVER)
        ready_event_.schedule_in(config_.ready_delay);
    if (was_ready && on_ready_change)
        on_ready_change();
}

void CamModule::clear_interface()
{
    command_ = 0;
    size_ = 0;
    out_.clear();
    read_position_ = 0;
    read_error_ = false;
    write_error_ = false;
    write_size_ = 0;
    in_.clear();
    reassembly_.clear();
    connections_.clear();
    if (application_)
        application_->reset();
}

uint8_t CamModule::attribute_read(uint32_t address) const
{
    if (on_attribute_read)
        on_attribute_read(address);
    if (address == config_.cor_address)
        return cor_;
    if (address % 2 == 0 && address / 2 < config_.cis.size())
        return config_.cis[address / 2];
    return 0xFF;
}

void CamModule::attribute_write(uint32_t address, uint8_t value)
{
    if (on_attribute_write)
        on_attribute_write(address, value);
    if (address == config_.cor_address)
        cor_ = value;
}

uint8_t CamModule::status() const
{
    uint8_t bits = 0;
    if (!out_.empty())
        bits |= CI_STATUS_DA;
    if (!config_.never_free)
        bits |= CI_STATUS_FR;
    if (write_error_)
        bits |= CI_STATUS_WE;
    if (read_error_)
        bits |= CI_STATUS_RE;
    return bits;
}

uint8_t CamModule::io_read(uint32_t reg)
{
    if (!io_enabled())
        return 0;
    switch (reg) {
    case CI_REG_DATA: {
        if (out_.empty()) {
            read_error_ = true;
            return 0;
        }
        const uint8_t byte = out_.front()[read_position_++];
        if (read_position_ == out_.front().size()) {
            out_.pop_front();
            read_position_ = 0;
        }
        return byte;
    }
    case CI_REG_STATUS:
        return status();
    case CI_REG_SIZE_LOW:
    case CI_REG_SIZE_HIGH: {
        if (config_.size_65535)
            return 0xFF;
        const size_t size = out_.empty() ? 0 : out_.front().size() - read_position_;
        return uint8_t(reg == CI_REG_SIZE_LOW ? size : size >> 8);
    }
    default:
        return 0xFF;
    }
}

void CamModule::io_write(uint32_t reg, uint8_t value)
{
    if (!io_enabled())
        return;
    switch (reg) {
    case CI_REG_DATA:
        if (!(command_ & CI_COMMAND_HC)) {
            write_error_ = true;
            return;
        }
        in_.push_back(value);
        if (config_.write_error || in_.size() > write_size_ ||
            (!(command_ & CI_COMMAND_SW) && size_ != 0 && in_.size() > size_))
            write_error_ = true;
        return;
    case CI_REG_STATUS: {
        const uint8_t old = command_;
        command_ = value;
        if (value & CI_COMMAND_RS) {
            // The interface restarts: whatever else the command holds counts from the next one.
            clear_interface();
            command_ = CI_COMMAND_RS;
            return;
        }
        if ((value & CI_COMMAND_SR) && !(old & CI_COMMAND_SR) && !config_.no_size_data)
            out_.push_back({uint8_t(config_.offered_size >> 8), uint8_t(config_.offered_size)});
        if ((value & CI_COMMAND_HC) && !(old & CI_COMMAND_HC)) {
            in_.clear();
            write_error_ = false;
        }
        if (!(value & CI_COMMAND_HC) && (old & CI_COMMAND_HC))
            end_write();
        return;
    }
    case CI_REG_SIZE_LOW:
        write_size_ = uint16_t((write_size_ & 0xFF00) | value);
        return;
    case CI_REG_SIZE_HIGH:
        write_size_ = uint16_t((write_size_ & 0x00FF) | value << 8);
        return;
    default:
        return;
    }
}

void CamModule::end_write()
{
    if (write_error_ || in_.size() != write_size_)
        return;
    if (command_ & CI_COMMAND_SW) {
        if (in_.size() == 2)
            size_ = uint16_t(in_[0] << 8 | in_[1]);
        return;
    }
    if (size_ != 0)
        receive_lpdu(in_);
}

void CamModule::receive_lpdu(const CamBytes &lpdu)
{
    if (on_lpdu)
        on_lpdu(Direction::FromHost, lpdu);
    if (lpdu.size() < 2)
        return;
    const uint8_t tcid = lpdu[0];
    CamBytes &tpdu = reassembly_[tcid];
    tpdu.insert(tpdu.end(), lpdu.begin() + 2, lpdu.end());
    if (lpdu[1] & 0x80)
        return;
    const CamBytes whole = std::move(tpdu);
    reassembly_.erase(tcid);
    if (on_tpdu)
        on_tpdu(tcid, whole);
    receive_tpdu(tcid, whole);
}

void CamModule::receive_tpdu(uint8_t lpdu_tcid, const CamBytes &tpdu)
{
    if (config_.silent || tpdu.size() < 3)
        return;
    const uint8_t tag = tpdu[0];
    size_t position = 1;
    size_t length = tpdu[position++];
    if (length == 0x81 && tpdu.size() > 2) {
        length = tpdu[position++];
    } else if (length == 0x82 && tpdu.size() > 3) {
        length = size_t(tpdu[position] << 8 | tpdu[position + 1]);
        position += 2;
    }
    if (length == 0 || position + length > tpdu.size())
        return;
    const uint8_t tcid = tpdu[position];
    const CamBytes data(tpdu.begin() + long(position) + 1, tpdu.begin() + long(position + length));
    if (tcid != lpdu_tcid)
        return;
    CamBytes unit;
    const auto connection = connections_.find(tcid);
    switch (tag) {
    case T_CREATE_T_C:
        connections_[tcid] = {};
        if (application_) {
            application_->connection_closed(tcid);
            application_->connection_opened(tcid);
        }
        unit = {T_C_T_C_REPLY, 1, tcid};
        break;
    case T_DELETE_T_C:
        connections_.erase(tcid);
        if (application_)
            application_->connection_closed(tcid);
        send_unit(tcid, {T_D_T_C_REPLY, 1, tcid});
        return;
    case T_D_T_C_REPLY:
        return;
    case T_RCV:
        if (connection == connections_.end())
            return;
        if (config_.endless_more) {
            unit = {T_DATA_MORE, 0x82, 0x01, 0x01, tcid};
            unit.resize(unit.size() + 256, 0x55);
            unit.insert(unit.end(), {T_SB, 2, tcid, 0x80});
            send_unit(tcid, unit);
            return;
        }
        append_data(unit, tcid, connection->second);
        break;
    case T_DATA_LAST:
    case T_DATA_MORE: {
        if (connection == connections_.end())
            return;
        CamBytes &received = connection->second.received;
        received.insert(received.end(), data.begin(), data.end());
        if (tag == T_DATA_LAST && !received.empty()) {
            const CamBytes spdu = std::move(received);
            received.clear();
            if (on_spdu)
                on_spdu(tcid, spdu);
            if (application_)
                application_->receive(tcid, spdu);
        } else if (tag == T_DATA_LAST && config_.connection_requests > 0) {
            --config_.connection_requests;
            unit = {T_REQUEST_T_C, 1, tcid};
        }
        break;
    }
    default: // T_new_T_C, T_T_C_error and whatever else: the status
        if (connection == connections_.end())
            return;
        break;
    }
    append_status(unit, tcid);
    send_unit(tcid, unit);
}

void CamModule::append_status(CamBytes &unit, uint8_t tcid) const
{
    unit.insert(unit.end(), {T_SB, 2, tcid, uint8_t(has_data(tcid) ? 0x80 : 0)});
}

void CamModule::append_data(CamBytes &unit, uint8_t tcid, Connection &connection)
{
    if (connection.sending.empty()) {
        if (connection.outgoing.empty())
            return;
        connection.sending = std::move(connection.outgoing.front());
        connection.outgoing.pop_front();
        connection.sent = 0;
    }
    const size_t left = connection.sending.size() - connection.sent;
    const size_t chunk = std::min(left, DATA_CHUNK);
    unit.push_back(chunk == left ? T_DATA_LAST : T_DATA_MORE);
    append_length(unit, chunk + 1);
    unit.push_back(tcid);
    const auto first = connection.sending.begin() + long(connection.sent);
    unit.insert(unit.end(), first, first + long(chunk));
    connection.sent += chunk;
    if (connection.sent == connection.sending.size()) {
        connection.sending.clear();
        connection.sent = 0;
    }
}

bool CamModule::has_data(uint8_t tcid) const
{
    const auto connection = connections_.find(tcid);
    return connection != connections_.end() &&
           (!connection->second.sending.empty() || !connection->second.outgoing.empty());
}

void CamModule::send_unit(uint8_t tcid, const CamBytes &unit)
{
    if (config_.one_byte_lpdu) {
        config_.one_byte_lpdu = false;
        out_.push_back({tcid});
        if (on_lpdu)
            on_lpdu(Direction::ToHost, out_.back());
        return;
    }
    const size_t payload = std::max<size_t>(size_, 3) - 2;
    size_t position = 0;
    do {
        const size_t chunk = std::min(payload, unit.size() - position);
        const bool more = position + chunk < unit.size();
        CamBytes lpdu{tcid, uint8_t(more ? 0x80 : 0x00)};
        lpdu.insert(lpdu.end(), unit.begin() + long(position),
                    unit.begin() + long(position + chunk));
        position += chunk;
        out_.push_back(std::move(lpdu));
        if (on_lpdu)
            on_lpdu(Direction::ToHost, out_.back());
    } while (position < unit.size());
}

bool CamModule::send_spdu(uint8_t tcid, CamBytes spdu)
{
    const auto connection = connections_.find(tcid);
    if (connection == connections_.end())
        return false;
    connection->second.outgoing.push_back(std::move(spdu));
    return true;
}

std::vector<uint8_t> CamModule::connections() const
{
    std::vector<uint8_t> tcids;
    for (const auto &entry : connections_)
        tcids.push_back(entry.first);
    return tcids;
}

} // namespace sim
