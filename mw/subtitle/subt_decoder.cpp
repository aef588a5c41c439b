// The subtitle decoder's state record and its public operations.
#include "mw/subtitle/subt_decoder.h"

#include "mw/subtitle/subt_comp.h"
#include "platform/kernel/kernel.h"

SubtHandleRecord SubtHandle;

namespace
{

uint32_t fail(const char *line, uint32_t code = STSUBT_ERROR_NO_MEMORY)
{
    kernel::printf("%s", line);
    return code;
}

} // namespace

uint32_t InitDisplayController()
{
    SubtHandle.display_queue = fcBuffer_Create(SUBT_QUEUE_ITEMS, sizeof(DisplayItem));
    if (!SubtHandle.display_queue)
        return fail("## InitDisplayController: cannot create Display Buffer !\n");
    if (Engine_Create() != 0)
        return fail("## InitDisplayController: cannot create Display Engine !\n");
    if (Timer_Create() != 0)
        return fail("## InitDisplayController: cannot create Display Timer !\n");
    SubtHandle.presenting = 0;
    return 0;
}

uint32_t STSUBT_Init(const STSUBT_InitParams *params)
{
    SubtHandle.ticks_per_second = subt_ticks_per_second();
    SubtHandle.line_check = 1;
    SubtHandle.max_depth = 8;
    SubtHandle.standard = STSUBT_MODE_NO_EDS;
    SubtHandle.service = {STSUBT_OSD_InitializeService, STSUBT_OSD_PrepareDisplay,
                          STSUBT_OSD_ShowDisplay, STSUBT_OSD_HideDisplay,
                          STSUBT_OSD_TerminateService};
    const bool large = params && params->large_buffers != 0;

    uint32_t rounded = 0;
    SubtHandle.coded_data = cBuffer_Create(SUBT_CODED_DATA_BYTES, &rounded);
    if (!SubtHandle.coded_data)
        return fail("STSUBT_Init: cannot create CodedDataBuffer !\n");
    for (CompBuffer *&buffer : SubtHandle.comp_buffers) {
        buffer = CompBuffer_Create(large ? SUBT_COMP_BUFFER_LARGE_BYTES : SUBT_COMP_BUFFER_BYTES,
                                   SUBT_VISIBLE_SLOTS);
        if (!buffer)
            return fail("STSUBT_Init: cannot create Composition Buffer !\n");
    }
    SubtHandle.comp = SubtHandle.comp_buffers[0];
    for (PixelBuffer *&buffer : SubtHandle.pixel_buffers) {
        buffer =
            PixelBuffer_Create(large ? SUBT_PIXEL_BUFFER_LARGE_BYTES : SUBT_PIXEL_BUFFER_BYTES);
        if (!buffer)
            return fail("STSUBT_Init: cannot create Pixel Buffer !\n");
    }
    SubtHandle.pixels = SubtHandle.pixel_buffers[0];
    SubtHandle.page_queue = fcBuffer_Create(SUBT_QUEUE_ITEMS, sizeof(PageRecord));
    if (!SubtHandle.page_queue)
        return fail("STSUBT_Init: cannot create PCS Buffer !\n");
    if (Processor_Create() != 0)
        return fail("STSUBT_Init: cannot create Processor !\n", STSUBT_ERROR_PROCESSOR);
    if (InitDisplayController() != 0)
        return fail("STSUBT_Init: error initializing display controller!\n",
                    STSUBT_ERROR_DISPLAY_CONTROL);
    if (Filter_Create() != 0)
        return fail("STSUBT_Init: cannot create Filter !\n", STSUBT_ERROR_FILTER);
    return 0;
}

uint32_t STSUBT_Start()
{
    SubtHandle.sequence = 0;
    for (CompBuffer *buffer : SubtHandle.comp_buffers) {
        if (buffer)
            CompBuffer_Reset(buffer);
    }
    SubtHandle.comp = SubtHandle.comp_buffers[0];
    for (PixelBuffer *buffer : SubtHandle.pixel_buffers) {
        if (buffer)
            PixelBuffer_Reset(buffer);
    }
    SubtHandle.pixels = SubtHandle.pixel_buffers[0];
    if (SubtHandle.coded_data)
        cBuffer_Flush(SubtHandle.coded_data);
    SubtHandle.max_depth = 8;
    SubtHandle.shown = 0;
    return 0;
}

uint32_t STSUBT_SetStream(const STSUBT_Stream *stream, uint32_t standard)
{
    switch (standard) {
    case 0:
        SubtHandle.standard = STSUBT_MODE_NO_EDS;
        SubtHandle.automatic = 1;
        break;
    case STSUBT_MODE_NO_EDS:
    case STSUBT_MODE_EDS:
        SubtHandle.standard = standard;
        SubtHandle.automatic = 0;
        break;
    default:
        return fail("STSUBT_SetStream: Error: Invalid standard!\n", STSUBT_ERROR_BAD_STANDARD);
    }
    SubtHandle.composition_page = stream->composition_page;
    SubtHandle.ancillary_page = stream->ancillary_page;
    return 0;
}

uint32_t EnablePresentation()
{
    if (SubtHandle.presenting)
        return fail("## EnablePresentation: Still Displaying !\n", STSUBT_ERROR_ALREADY_SHOWN);
    fcBuffer_Flush(SubtHandle.display_queue);
    void *handle = SubtHandle.service.initialize ? SubtHandle.service.initialize() : nullptr;
    if (!handle)
        return fail("## EnablePresentation: Error: Init Display Device **\n",
                    STSUBT_ERROR_SERVICE_INIT);
    SubtHandle.service_handle = handle;
    Engine_Start();
    Timer_Start();
    SubtHandle.presenting = 1;
    return 0;
}

uint32_t STSUBT_Show()
{
    fcBuffer_Flush(SubtHandle.page_queue);
    const uint32_t result = EnablePresentation();
    if (result != 0) {
        kernel::printf("STSUBT_Show: error enabling display\n");
        return result;
    }
    // The pages handed on before were flushed with the queues: their slots are free again.
    SubtHandle.done_serial = SubtHandle.handed_serial;
    SubtHandle.shown = 1;
    return 0;
}

uint32_t DisablePresentation()
{
    if (!SubtHandle.presenting)
        return fail("## DisablePresentation: Not Displaying !\n", STSUBT_ERROR_NOT_SHOWN);
    if (Engine_Stop() != 0)
        return fail("## DisablePresentation: cannot stop Engine !\n", STSUBT_ERROR_ENGINE_STOP);
    if (Timer_Stop() != 0)
        return fail("## DisablePresentation: cannot stop Timer!\n", STSUBT_ERROR_TIMER_STOP);
    const uint32_t result =
        SubtHandle.service.terminate ? SubtHandle.service.terminate(SubtHandle.service_handle) : 1;
    if (result != 0)
        return fail("** DisablePresentation: Error: Term Display Service \n",
                    STSUBT_ERROR_SERVICE_TERMINATE);
    SubtHandle.service_handle = nullptr;
    SubtHandle.presenting = 0;
    return 0;
}

uint32_t STSUBT_Hide()
{
    const uint32_t result = DisablePresentation();
    if (result != 0) {
        kernel::printf("STSUBT_Hide: error disabling Presentation\n");
        return result;
    }
    SubtHandle.shown = 0;
    return 0;
}
