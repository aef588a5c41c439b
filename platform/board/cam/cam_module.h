// Model of a Common Interface module (EN 50221, PC Card implementation) up to its transport layer.
//
// Modelled: attribute memory with the card information structure on its even bytes and the
// configuration option register (COR); the command interface (data, command/status and size
// registers) with RS, the SR/SW size negotiation, HC writes, and the status bits DA, FR, WE, RE;
// the link layer (LPDUs at the negotiated size, reassembly per transport connection); the module
// side of the transport protocol: it answers T_create_T_C with T_C_T_C_reply, polls and data with
// T_SB (DA while it has data for the connection), T_RCV with T_data_more / T_data_last,
// T_delete_T_C with T_D_T_C_reply, and can ask for connections of its own (T_request_T_C). Above
// that an interface for whoever plays the module's sessions: the SPDUs received, and SPDUs to send;
// with an application description, the module's sessions and resources (cam_app.h) play them.
// Not modelled: common memory, interrupts, and the
// module's own T_delete_T_C.
//
// Open points: the I/O space answers (0) only once the COR holds the configuration index; a reset
// pulse, RS and insertion clear the interface, the connections and the negotiated size. FR is set
// whenever the interface is usable, also during a write. WE is set when a write carries more bytes
// than its size registers announced, or than the negotiated size; the next HC clears it. A read
// past the end of the data sets RE and reads 0. The module answers every TPDU of the host with one
// unit, and a response TPDU is followed by T_SB in that unit. Bytes the module never defined read
// 0xFF.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/board/cam/cam_app.h"
#include "platform/core/clock.h"

namespace sim
{

using CamBytes = std::vector<uint8_t>;

/// A well-formed DVB module's card information structure (one byte per CIS position): CONFIG with
/// the COR at `cor_address` and TPCC_LAST = `index`, and one default CFTABLE_ENTRY with that index.
CamBytes cam_default_cis(uint16_t cor_address = 0x200, uint8_t index = 0x0F);

class CamModule
{
public:
    static constexpr uint16_t DEFAULT_COR_ADDRESS = 0x200;
    static constexpr uint8_t DEFAULT_INDEX = 0x0F;
    static constexpr Time DEFAULT_READY_DELAY = 50 * MILLISECOND;

    /// What the module is and how it misbehaves; the knobs may be changed at any time.
    struct Config {
        CamBytes cis = cam_default_cis(DEFAULT_COR_ADDRESS, DEFAULT_INDEX);
        uint16_t cor_address = DEFAULT_COR_ADDRESS;
        uint8_t index = DEFAULT_INDEX;          ///< the value that enables the I/O space
        uint16_t offered_size = 1024;           ///< what SR offers
        Time ready_delay = DEFAULT_READY_DELAY; ///< NEVER: never ready
        bool no_size_data = false;              ///< SR never brings the size (DA stays clear)
        bool size_65535 = false;                ///< the size registers read 0xFFFF
        bool write_error = false;               ///< every write ends with WE
        bool never_free = false;                ///< FR never set
        bool silent = false;                    ///< the transport layer answers nothing
        bool endless_more = false;              ///< T_RCV is always answered with T_data_more
        bool one_byte_lpdu = false;             ///< the next answer is a single-byte LPDU instead
        unsigned connection_requests = 0;       ///< T_request_T_C still to make, one per poll
        /// The module's sessions and resources; none: SPDUs only reach on_spdu.
        std::optional<CamAppDescription> application;
    };

    enum class Direction { FromHost, ToHost };

    explicit CamModule(Clock &clock);
    CamModule(Clock &clock, Config config);
    CamModule(const CamModule &) = delete;
    CamModule &operator=(const CamModule &) = delete;

    Config &config() { return config_; }

    // ---- What the slot sees

    /// Power comes on: as a reset that ends now.
    void insert();
    /// The reset line; the interface restarts when it is released.
    void set_reset(bool asserted);
    bool ready() const { return ready_; }
    uint8_t attribute_read(uint32_t address) const;
    void attribute_write(uint32_t address, uint8_t value);
    uint8_t io_read(uint32_t reg);
    void io_write(uint32_t reg, uint8_t value);
    /// Called after each change of the ready line.
    std::function<void()> on_ready_change;

    // ---- Above the transport layer

    /// Each SPDU that the host sent on a connection.
    std::function<void(uint8_t tcid, const CamBytes &spdu)> on_spdu;
    /// Queues an SPDU for the host on an open connection; false when it is not open.
    bool send_spdu(uint8_t tcid, CamBytes spdu);
    /// The open transport connections.
    std::vector<uint8_t> connections() const;
    /// The module's sessions and resources, or null when its description has none.
    CamApplication *application() const { return application_.get(); }
    /// TSS0's stream through the module: descrambled where the CA PMTs ask for it (see
    /// cam_descrambler.h), else unchanged.
    const PacketBurst &pass_stream(const PacketBurst &in)
    {
        return application_ ? application_->descrambler().pass(in) : in;
    }

    // ---- For tests and the capture

    uint8_t cor() const { return cor_; }
    uint16_t negotiated_size() const { return size_; }
    /// Every LPDU that crossed the interface.
    std::function<void(Direction, const CamBytes &)> on_lpdu;
    /// Every TPDU that the host sent, once its LPDUs are put together.
    std::function<void(uint8_t tcid, const CamBytes &tpdu)> on_tpdu;
    /// Every read of the attribute memory, by address.
    std::function<void(uint32_t address)> on_attribute_read;
    /// Every write to the attribute memory.
    std::function<void(uint32_t address, uint8_t value)> on_attribute_write;

private:
    struct Connection {
        std::deque<CamBytes> outgoing;
        CamBytes sending; ///< the SPDU being sent with T_data_more
        size_t sent = 0;
        CamBytes received;
    };

    void clear_interface();
    bool io_enabled() const { return cor_ == config_.index && ready_; }
    uint8_t status() const;
    void end_write();
    void receive_lpdu(const CamBytes &lpdu);
    void receive_tpdu(uint8_t tcid, const CamBytes &tpdu);
    void send_unit(uint8_t tcid, const CamBytes &unit);
    void append_status(CamBytes &unit, uint8_t tcid) const;
    void append_data(CamBytes &unit, uint8_t tcid, Connection &connection);
    bool has_data(uint8_t tcid) const;

    Clock &clock_;
    Config config_;
    Event ready_event_;
    bool ready_ = false;
    uint8_t cor_ = 0;
    uint8_t command_ = 0;
    uint16_t size_ = 0;        ///< negotiated; 0 until SW
    std::deque<CamBytes> out_; ///< what the host will read, oldest first
    size_t read_position_ = 0;
    bool read_error_ = false;
    bool write_error_ = false;
    uint16_t write_size_ = 0;                ///< what the size registers announce
    CamBytes in_;                            ///< the write in progress
    std::map<uint8_t, CamBytes> reassembly_; ///< LPDU payloads by tcid
    std::map<uint8_t, Connection> connections_;
    std::unique_ptr<CamApplication> application_;
};

} // namespace sim
