// A DSM-CC data carousel of software modules (ISO/IEC 13818-6, as EN 301 192 profiles it): a DSI
// with a GroupInfoIndication, a DII per group and a DDB per block.
#pragma once

#include <functional>
#include <optional>

#include "tools/tsbuild/statement.h"

namespace tsbuild
{

using Sections = std::vector<Bytes>;

struct CarouselModule {
    int line;
    uint16_t id;
    std::string file;
    uint8_t version;                       ///< moduleVersion
    uint16_t sw_version;                   ///< in the module's descriptor 1
    uint8_t kind;                          ///< in the module's descriptor 1: 0xAA software
    std::optional<uint32_t> original_size; ///< a compressed-module descriptor (0x09) with it
};

struct CarouselGroup {
    uint32_t id; ///< also the transactionId of its DII
    uint32_t oui;
    uint16_t hw_model, hw_version, sw_model, sw_version;
    uint8_t update_type;
    uint16_t info_version; ///< the software version of the group-info descriptor
    uint16_t data_version;
    std::vector<CarouselModule> modules;
};

struct Carousel {
    int line;
    uint16_t pid;
    uint32_t transaction; ///< of the DSI; also the downloadId of the DIIs and DDBs
    uint16_t block_size;  ///< bytes of every DDB but a module's last
    Duration interval;    ///< the whole carousel is sent once in it
    std::vector<CarouselGroup> groups;
};

/// Reads a `carousel` line with its `group` and `module` lines. Throws Error.
Carousel read_carousel(Statement &line);

/// The bytes of a module's file. Throws Error.
using ModuleFiles = std::function<Bytes(const CarouselModule &module)>;

/// The DSI, then each group's DII and the DDBs of its modules, each with its CRC. Throws Error when
/// a message does not fit a section.
Sections carousel_sections(const Carousel &carousel, const ModuleFiles &files);

} // namespace tsbuild
