// The subtitle display service's calls into the region layer of the user interface.
#include "mw/subtitle/subt_osd_layer.h"
#include "ui/subtitle/stosd.h"

subt_osd_layer_ops subt_osd_layer = {
    STOSD_AlignRegion,
    STOSD_CreateRegion,
    STOSD_DeleteRegion,
    STOSD_SetRegionPalette,
    STOSD_SetRegionPaletteColor,
    STOSD_PutRegionBitmap,
    STOSD_ShowRegion,
    STOSD_HideRegion,
    STOSD_MoveRegion,
    STOSD_EnableDisplay,
    STOSD_ReleaseDisplay,
};
