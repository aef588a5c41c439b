// The DVB subtitle decoder (EN 300 743): its state record, the records of its memory and its
// public operations.
//
// Four tasks of priority 8 meet through buffers: DVB_FILTER (PES from demultiplexer 0 into
// segments in the coded-data buffer), DVB_PROCESS (segments into composition and pixel buffers,
// pages handed on), DVB_ENGINE (late pages dropped, the rest forwarded to the display queue) and
// DVB_TIMER (each page shown at its presentation tick and hidden at its time-out through the
// display service). The public operations are called by the subtitle control layer only, which
// serialises them.
#pragma once

#include <cstdint>

#include "mw/subtitle/subt_buffers.h"
#include "mw/subtitle/subt_port.h"

// ---- Error codes

constexpr uint32_t STSUBT_ERROR_NO_MEMORY = 0x3D0003;         ///< a buffer or task
constexpr uint32_t STSUBT_ERROR_NOT_RUNNING = 0x3D000E;       ///< engine or timer parked
constexpr uint32_t STSUBT_ERROR_ALREADY_SHOWN = 0x3D0011;     ///< presentation already on
constexpr uint32_t STSUBT_ERROR_NOT_SHOWN = 0x3D0012;         ///< presentation not on
constexpr uint32_t STSUBT_ERROR_BAD_STANDARD = 0x3D0013;      ///< STSUBT_SetStream
constexpr uint32_t STSUBT_ERROR_FILTER = 0x3D0015;            ///< the filter task
constexpr uint32_t STSUBT_ERROR_PROCESSOR = 0x3D0019;         ///< the segment processor task
constexpr uint32_t STSUBT_ERROR_DISPLAY_CONTROL = 0x3D001D;   ///< InitDisplayController
constexpr uint32_t STSUBT_ERROR_ENGINE_STOP = 0x3D0020;       ///< stopping the engine
constexpr uint32_t STSUBT_ERROR_TIMER_STOP = 0x3D0021;        ///< stopping the display timer
constexpr uint32_t STSUBT_ERROR_SERVICE_INIT = 0x3D0025;      ///< display service initialise
constexpr uint32_t STSUBT_ERROR_SERVICE_TERMINATE = 0x3D0026; ///< display service terminate

// ---- Sizes

constexpr uint32_t SUBT_CODED_DATA_BYTES = 49152;
constexpr uint32_t SUBT_COMP_BUFFER_BYTES = 10240;
constexpr uint32_t SUBT_COMP_BUFFER_LARGE_BYTES = 20480;
constexpr uint32_t SUBT_PIXEL_BUFFER_BYTES = 81920;
constexpr uint32_t SUBT_PIXEL_BUFFER_LARGE_BYTES = 215040;
constexpr uint32_t SUBT_VISIBLE_SLOTS = 50;
constexpr uint32_t SUBT_BUFFER_PAIRS = 4;
constexpr uint32_t SUBT_QUEUE_ITEMS = 10;
/// Room for the largest PES, 6 + 65535 bytes (the 0x10004 bytes of old were one byte short).
constexpr uint32_t SUBT_PES_BUFFER_BYTES = (6 + 65535 + 3) / 4 * 4;
constexpr int SUBT_TASK_PRIORITY = 8;
constexpr int SUBT_TASK_STACK_BYTES = 2048;
/// The largest region the decoder keeps, in pixels.
constexpr uint32_t SUBT_MAX_REGION_WIDTH = 720;
constexpr uint32_t SUBT_MAX_REGION_HEIGHT = 576;

// ---- Records of the composition buffer (EN 300 743 names in comments)

struct PixelRecord;
struct ObjectRef;
struct ClutRecord;

/// A region of the epoch; epoch area.
struct RegionRecord {
    uint8_t id;
    uint16_t width;
    uint16_t height;
    uint8_t version;    ///< region_version_number
    uint8_t depth;      ///< bits per pixel: 1, 2, 4 or 8
    ObjectRef *objects; ///< of the current display set, newest first
    ClutRecord *clut;
    PixelRecord *pixels;
    RegionRecord *next;
};
static_assert(sizeof(RegionRecord) == 24);

/// One colour of a CLUT table.
struct ClutEntry {
    uint16_t version; ///< of the CLUT definition that wrote it; 0xFFFF in the templates
    uint8_t unused[2];
    uint8_t y;
    uint8_t cr;
    uint8_t cb;
    uint8_t transparency; ///< 0 opaque, 1-3 blend classes, 255 transparent
};
static_assert(sizeof(ClutEntry) == 8);

constexpr uint16_t SUBT_CLUT_ENTRY_UNDEFINED = 0xFFFF;

/// Transparency codes of a CLUT entry.
constexpr uint8_t SUBT_OPAQUE = 0;
constexpr uint8_t SUBT_TRANSPARENT = 255;

/// A CLUT of the epoch; epoch area. The tables are the shared templates until written.
struct ClutRecord {
    uint8_t id;
    uint8_t version;
    uint8_t unused[2];
    uint32_t default_2bit;
    uint32_t default_4bit;
    uint32_t default_8bit;
    ClutEntry *table_2bit; ///< 4 entries
    ClutEntry *table_4bit; ///< 16 entries
    ClutEntry *table_8bit; ///< 256 entries
    ClutRecord *next;
};
static_assert(sizeof(ClutRecord) == 32);

/// An object drawn into a region in this display set; display-set area.
struct ObjectRef {
    uint16_t id;
    uint16_t x;
    uint16_t y;
    ObjectRef *next;
};
static_assert(sizeof(ObjectRef) == 12);

/// An entry of a page's region list, from the ring of visible-region slots.
struct VisibleRegion {
    uint8_t id;
    RegionRecord *region; ///< null until bound
    uint16_t x;
    uint16_t y;
    VisibleRegion *next;
    // Bookkeeping of the slot ring: the page that lists the slot, and whether that page was
    // handed to the display side, which reports back when it is done with it.
    uint32_t owner;
    uint32_t handed;
};

/// A region bitmap: this header, then `height` rows of `width` pixels of `depth` bits, each row
/// padded to a whole byte, the leftmost pixel in the most significant bits.
struct PixelRecord {
    uint32_t changed; ///< 1 when written since last drawn
    uint16_t width;
    uint16_t height;
    uint8_t depth;
    uint8_t *bitmap;
};
static_assert(sizeof(PixelRecord) == 16);

/// Bytes of one bitmap row.
inline uint32_t subt_row_bytes(uint32_t width, uint32_t depth)
{
    return static_cast<uint32_t>((uint64_t{width} * depth + 7) / 8);
}

/// Where one object reference draws for one field; display-set area, for one segment.
struct ObjectPlacement {
    uint8_t depth;
    uint8_t pixels_per_byte;
    uint16_t width;
    uint16_t height;
    uint8_t *bitmap;
    uint16_t first_row;
    uint16_t x;
    uint8_t *write;  ///< the start of the current line's row
    uint16_t column; ///< pixels written on the current line, from x
    uint16_t line;   ///< the current line, counted within the field (0, 2, 4, ...)
    PixelRecord *pixels;
    ObjectPlacement *next;
};
static_assert(sizeof(ObjectPlacement) == 32);

struct CompBuffer {
    uint8_t *data_start;
    uint32_t EpochBufferSize;
    uint8_t *epoch_free;       ///< grows up from data_start
    uint8_t *display_set_free; ///< grows down from data_end
    uint32_t Epoch_AllocatedBytes;
    uint32_t DisplaySet_AllocatedBytes;
    RegionRecord *regions; ///< newest first
    ClutRecord *cluts;     ///< newest first
    uint8_t *data_end;
    VisibleRegion *slots;
    VisibleRegion *next_slot;
    uint32_t slot_count;
    uint32_t slot_index;
};

struct PixelBuffer {
    uint32_t size;
    uint32_t used;
    uint8_t *base;
    uint8_t *free;
};

/// The description of one page, as it travels to the display service.
struct PageRecord {
    uint16_t page_id;
    uint8_t kind; ///< PAGE_KIND_PLAN or PAGE_KIND_NORMAL
    uint8_t version;
    uint32_t timeout_tick;
    uint32_t presentation_tick;
    VisibleRegion *visible; ///< sorted by vertical address
    RegionRecord *regions;  ///< of the epoch, filled in when handed on
    uint32_t sequence;      ///< of the page's epoch
};
static_assert(sizeof(PageRecord) == 24);

constexpr uint8_t PAGE_KIND_PLAN = 1; ///< the display plans the epoch's regions first
constexpr uint8_t PAGE_KIND_NORMAL = 3;

/// An item of the display queue.
struct DisplayItem {
    void *display; ///< prepared by the display service, or null
    PageRecord page;
    uint32_t presentation_tick;
    uint32_t timeout_tick;
    uint32_t sequence;
    uint32_t spare;
};
static_assert(sizeof(DisplayItem) == 44);

// ---- The display service, reached through these five operations

struct SubtDisplayService {
    /// The service handle, or 0.
    void *(*initialize)();
    /// 0, or an error; `*display` is the prepared display.
    uint32_t (*prepare)(const PageRecord *page, void *handle, void **display);
    uint32_t (*show)(void *handle, void *display);
    uint32_t (*hide)(void *handle, void *display);
    uint32_t (*terminate)(void *handle);
};

// ---- The state record

constexpr uint32_t DECODER_ACQUIRING = 0; ///< waiting for an acquisition point
constexpr uint32_t DECODER_FIRST_SET = 1; ///< building an epoch's first display set
constexpr uint32_t DECODER_NORMAL = 3;

constexpr uint32_t STSUBT_MODE_NO_EDS = 1; ///< pages handed on at their page composition
constexpr uint32_t STSUBT_MODE_EDS = 2;    ///< pages handed on at the end of the display set

struct SubtHandleRecord {
    volatile uint32_t automatic;
    volatile uint16_t composition_page;
    volatile uint16_t ancillary_page;
    uint32_t pts_high; ///< PTS bit 32 in bit 0
    uint32_t pts_low;
    volatile uint32_t standard;
    volatile uint32_t state;
    volatile uint32_t shown;
    uint32_t ticks_per_second;
    volatile uint32_t sequence;
    cBuffer *coded_data;
    CompBuffer *comp;
    CompBuffer *comp_buffers[SUBT_BUFFER_PAIRS];
    PixelBuffer *pixels;
    PixelBuffer *pixel_buffers[SUBT_BUFFER_PAIRS];
    fcBuffer *page_queue;
    fcBuffer *display_queue;
    uint8_t *pes_write;
    uint8_t *pes_start;
    uint32_t pes_size;
    uint32_t max_depth;
    PageRecord pending;
    volatile uint8_t objects_pending;
    uint32_t line_check;
    volatile uint32_t presenting;
    subt_semaphore engine_start;
    subt_semaphore engine_stopped;
    volatile uint32_t engine_running;
    subt_semaphore timer_start;
    subt_semaphore timer_stopped;
    subt_semaphore timer_wake;
    volatile uint32_t timer_running;
    SubtDisplayService service;
    void *volatile service_handle;

    // Beside the fields above: the serial of the pending page, whether it lacks visible-region
    // slots (then it is never handed on), whether it was handed on already, and the serials handed
    // on and finished with by the display side, by which the segment processor knows which slots
    // are free again.
    uint32_t pending_serial;
    uint32_t pending_incomplete;
    uint32_t pending_handed;
    uint32_t page_serial;
    volatile uint32_t handed_serial;
    volatile uint32_t done_serial;
};

extern SubtHandleRecord SubtHandle;

/// STSUBT_Init's parameters.
struct STSUBT_InitParams {
    uint32_t large_buffers;
    uint32_t ci_delivery; ///< not part of the system
    uint32_t object_cache;
};

struct STSUBT_Stream {
    uint32_t unused;
    uint16_t composition_page;
    uint16_t ancillary_page;
};

// ---- Public operations: 0 or an error code

uint32_t STSUBT_Init(const STSUBT_InitParams *params);
uint32_t STSUBT_Start();
/// Standard 0 (automatic: mode 1 until the first end-of-display-set segment), 1 or 2.
uint32_t STSUBT_SetStream(const STSUBT_Stream *stream, uint32_t standard);
uint32_t STSUBT_Show();
uint32_t STSUBT_Hide();

uint32_t EnablePresentation();
uint32_t DisablePresentation();
uint32_t InitDisplayController();

// ---- The display service of the OSD (subt_osd.h): 1 for a handle that is not the current one

void *STSUBT_OSD_InitializeService();
uint32_t STSUBT_OSD_PrepareDisplay(const PageRecord *page, void *handle, void **display);
uint32_t STSUBT_OSD_ShowDisplay(void *handle, void *display);
uint32_t STSUBT_OSD_HideDisplay(void *handle, void *display);
uint32_t STSUBT_OSD_TerminateService(void *handle);

// ---- Between the decoder's parts

/// The filter task with its PES buffer: 0 or STSUBT_ERROR_NO_MEMORY.
uint32_t Filter_Create();
uint32_t Processor_Create();
uint32_t Engine_Create();
uint32_t Engine_Start();
uint32_t Engine_Stop();
uint32_t Timer_Create();
uint32_t Timer_Start();
uint32_t Timer_Stop();

/// The current mode: STSUBT_MODE_NO_EDS or STSUBT_MODE_EDS.
inline uint32_t subt_mode()
{
    return SubtHandle.standard;
}

/// The display side is done with the page: its visible-region slots may be reused.
void subt_page_done(const PageRecord *page);
