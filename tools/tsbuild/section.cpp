// The frame of a section.
#include "tools/tsbuild/section.h"

#include "tools/tsbuild/dvbpsi.h"

namespace tsbuild
{

// Completes a section whose first three bytes are already reserved: room for the CRC is added
// first because section_length counts it, and the CRC is computed last because it covers the
// finished head.
Bytes seal_section(Bytes section, uint8_t table_id, SectionForm form, bool with_crc)
{
    section.resize(section.size() + (with_crc ? CRC_SIZE : 0));
    // The length counts what follows the first three bytes: 13 bytes in all give 10.
    const size_t length = section.size() - SHORT_HEAD_SIZE;
    section.at(0) = table_id;
    section.at(1) = static_cast<uint8_t>(static_cast<uint8_t>(form) | length >> 8);
    section.at(2) = static_cast<uint8_t>(length);
    if (with_crc) {
        dvbpsi_psi_section_t view = {};
        view.p_data = section.data();
        view.p_payload_end = section.data() + section.size() - CRC_SIZE;
        dvbpsi_CalculateCRC32(&view);
    }
    return section;
}

} // namespace tsbuild
