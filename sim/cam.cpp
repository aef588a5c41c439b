// The Common Interface module of stbsim and its capture.
#include "sim/cam.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace sim
{

namespace
{

// The DVB-CI pcap record: version 0, an event, the length of the data (big-endian), the data.
constexpr uint8_t DATA_CAM_TO_HOST = 0xFF;
constexpr uint8_t DATA_HOST_TO_CAM = 0xFE;
constexpr uint8_t CIS_READ = 0xFD;
constexpr uint8_t COR_WRITE = 0xFC;
constexpr uint8_t HW_EVENT = 0xFB;
constexpr uint32_t LINKTYPE_DVB_CI = 235;
constexpr size_t CIS_BYTES = 256;

void put32(std::FILE *file, uint32_t value)
{
    std::fwrite(&value, 4, 1, file); // the pcap header in the writer's byte order
}

} // namespace

std::unique_ptr<CamModule> make_cam(Clock &clock, const std::filesystem::path &cis_file)
{
    CamModule::Config config;
    config.application = cam_lantern_access();
    if (!cis_file.empty()) {
        std::ifstream in(cis_file, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read the module file " + cis_file.string());
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        CamBytes cis((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cis.size() > CIS_BYTES)
            cis.resize(CIS_BYTES);
        config.cis = cis;
    }
    return std::make_unique<CamModule>(clock, config);
}

// Writes through the reference to the module's own configuration, so a module already in use is
// changed. Each knob here is overwritten, so a fault left unset in `faults` is switched off again;
// the application and the CIS stay as make_cam() set them.
void apply_cam_faults(CamModule &module, const CamFaults &faults)
{
    CamModule::Config &config = module.config();
    config.silent = faults.silent;
    config.write_error = faults.write_error;
    config.never_free = faults.never_free;
    config.no_size_data = faults.no_size_data;
    config.size_65535 = faults.size_65535;
    config.endless_more = faults.endless_more;
    config.connection_requests = faults.connection_requests;
    // Converted to Time before the multiplication, so the product is computed in Time and not in
    // the type of ready_ms.
    config.ready_delay = Time(faults.ready_ms) * MILLISECOND;
}

std::string cam_log_line(const CamLogEntry &entry)
{
    static constexpr struct {
        uint32_t tag;
        const char *name;
    } names[] = {
        {0x9F8010, "profile_enq"},
        {0x9F8011, "profile"},
        {0x9F8012, "profile_change"},
        {0x9F8020, "application_info_enq"},
        {0x9F8021, "application_info"},
        {0x9F8022, "enter_menu"},
        {0x9F8030, "ca_info_enq"},
        {0x9F8031, "ca_info"},
        {0x9F8032, "ca_pmt"},
        {0x9F8033, "ca_pmt_reply"},
        {0x9F8440, "date_time_enq"},
        {0x9F8441, "date_time"},
        {0x9F8800, "close_mmi"},
        {0x9F8801, "display_control"},
        {0x9F8802, "display_reply"},
        {0x9F8807, "enq"},
        {0x9F8808, "answ"},
        {0x9F8809, "menu_last"},
        {0x9F880A, "menu_more"},
        {0x9F880B, "menu_answ"},
        {0x9F880C, "list_last"},
        {0x9F880D, "list_more"},
    };
    // An APDU too short to hold its three-byte tag also gives an empty line.
    if (!entry.apdu || entry.bytes.size() < 3)
        return {};
    // The tag's first byte is the most significant: 9f 88 08 becomes 0x9F8808, found above as
    // "answ". A tag that isn't in the table is printed as six hex digits instead.
    const uint32_t tag = uint32_t(entry.bytes[0]) << 16 | entry.bytes[1] << 8 | entry.bytes[2];
    std::string line = entry.from_host ? "host " : "module ";
    const auto known = std::ranges::find(names, tag, [](const auto &n) { return n.tag; });
    char hex[8];
    if (known != std::end(names)) {
        line += known->name;
    } else {
        std::snprintf(hex, sizeof hex, "%06x", unsigned(tag));
        line += hex;
    }
    // The dump starts with the tag bytes again, and a longer object is cut at 16 bytes without a
    // mark.
    for (size_t i = 0; i < std::min<size_t>(entry.bytes.size(), 16); ++i) {
        std::snprintf(hex, sizeof hex, " %02x", entry.bytes[i]);
        line += hex;
    }
    return line;
}

CiCapture::CiCapture(const std::filesystem::path &file, bool append)
    : file_(std::fopen(file.c_str(), append ? "ab" : "wb"))
{
    if (!file_)
        throw std::runtime_error("cannot write the capture " + file.string());
    // A pcap file has one global header, at its start, so appending relies on the earlier boot
    // having written it.
    if (!append) {
        put32(file_, 0xA1B2C3D4);
        const uint16_t version[2] = {2, 4};
        std::fwrite(version, 2, 2, file_);
        put32(file_, 0); // time zone
        put32(file_, 0); // accuracy
        put32(file_, 65535);
        put32(file_, LINKTYPE_DVB_CI);
    }
}

CiCapture::~CiCapture()
{
    // Never null here: when the open fails the constructor throws, and then no destructor runs.
    std::fclose(file_);
}

// The handlers keep `this` and references to the clock and the module, so all three must outlive
// any call the module makes to them.
void CiCapture::watch(const Clock &clock, CamModule &module)
{
    module.on_lpdu = [this, &clock](CamModule::Direction direction, const CamBytes &lpdu) {
        record(clock.now(),
               direction == CamModule::Direction::ToHost ? DATA_CAM_TO_HOST : DATA_HOST_TO_CAM,
               lpdu.data(), lpdu.size());
    };
    module.on_attribute_read = [this, &clock, &module](uint32_t address) {
        // A read at address 0 stands for the whole CIS, which gives one record instead of one for
        // each byte.
        if (address != 0)
            return;
        CamBytes cis = module.config().cis;
        cis.resize(std::min(cis.size(), CIS_BYTES));
        record(clock.now(), CIS_READ, cis.data(), cis.size());
    };
    module.on_attribute_write = [this, &clock, &module](uint32_t address, uint8_t value) {
        if (address != module.config().cor_address)
            return;
        // The address goes high byte first, then the value: 0x01 written to 0x0200 is recorded as
        // 02 00 01.
        const uint8_t cor[3] = {uint8_t(address >> 8), uint8_t(address), value};
        record(clock.now(), COR_WRITE, cor, sizeof cor);
    };
}

void CiCapture::hardware_event(Time when, uint8_t event)
{
    record(when, HW_EVENT, &event, 1);
}

// Puts the four-byte DVB-CI header before the data and a pcap record header before both. An
// insertion becomes the frame 00 fb 00 01 01, with 5 as its size. The length field has 16 bits, so
// `length` must not exceed 65535.
void CiCapture::record(Time when, uint8_t event, const uint8_t *data, size_t length)
{
    std::vector<uint8_t> frame{0, event, uint8_t(length >> 8), uint8_t(length)};
    frame.insert(frame.end(), data, data + length);
    // Seconds, then the microseconds within that second: 1.5 s gives 1 and 500000. Anything finer
    // is dropped.
    put32(file_, uint32_t(when / SECOND));
    put32(file_, uint32_t(when % SECOND / MICROSECOND));
    // The captured and the original length are equal because frames are stored whole.
    put32(file_, uint32_t(frame.size()));
    put32(file_, uint32_t(frame.size()));
    std::fwrite(frame.data(), 1, frame.size(), file_);
    // Flushed after each record, so the records so far are in the file even if the process ends
    // without running the destructor.
    std::fflush(file_);
}

} // namespace sim
