// Vela scenes: a stack of equal regions of which one is visible at a time. UI task.
#pragma once

#include <cstdint>

#include "ui/vela/vela.h"

struct Vela_Scene {
    int32_t current; ///< the visible region
    int32_t count;
    Vela_Region **regions; ///< count regions of the same box and depth
};

/// count opaque regions, the first visible; null with a console line on failure.
Vela_Scene *Vela_Scene_Create(int32_t x, int32_t y, int32_t w, int32_t h, int32_t count,
                              int32_t depth, Vela_Region_Chain *chain);
/// Hides the current region and shows region `index`. 0 for an index out of range, else 1.
int Vela_Scene_Select(Vela_Scene *scene, int32_t index);
void Vela_Scene_Hide(Vela_Scene *scene);
void Vela_Scene_Show(Vela_Scene *scene);
