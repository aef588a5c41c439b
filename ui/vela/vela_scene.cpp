// Vela scenes: one of several equal regions visible at a time.
#include "ui/vela/vela_scene.h"

#include "platform/kernel/kernel.h"

// Builds all or nothing: a failure undoes the earlier steps. A count of 0 gives a valid scene
// without regions, which the other functions check for.
Vela_Scene *Vela_Scene_Create(int32_t x, int32_t y, int32_t w, int32_t h, int32_t count,
                              int32_t depth, Vela_Region_Chain *chain)
{
    auto *scene = static_cast<Vela_Scene *>(kernel::calloc(1, sizeof(Vela_Scene)));
    if (!scene) {
        kernel::printf("Vela_Scene_Create() error1\r\n");
        return nullptr;
    }
    // At least one slot is requested, so a null result means failure and not an empty scene.
    scene->regions = static_cast<Vela_Region **>(
        kernel::calloc(static_cast<size_t>(count > 0 ? count : 1), sizeof(Vela_Region *)));
    if (!scene->regions) {
        kernel::free(scene);
        kernel::printf("Vela_Scene_Create() error2\r\n");
        return nullptr;
    }
    scene->count = count;
    for (int32_t i = 0; i < count; ++i) {
        Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, chain);
        if (!region) {
            kernel::printf("vela_scene_create() error3\r\n");
            // Regions made so far are already linked into the chain and must leave it before their
            // array is freed; if i = 2 fails, 0 and 1 go.
            for (int32_t j = 0; j < i; ++j)
                Vela_GR_Delete_Region(scene->regions[j], chain);
            kernel::free(scene->regions);
            kernel::free(scene);
            return nullptr;
        }
        region->blend = VELA_BLEND_OPAQUE;
        // Matches current, which calloc left at 0.
        region->visible = i == 0 ? 1 : 0;
        scene->regions[i] = region;
    }
    return scene;
}

int Vela_Scene_Select(Vela_Scene *scene, int32_t index)
{
    if (!scene || index < 0 || index >= scene->count)
        return 0;
    // Hiding comes first so that selecting the current index again leaves it visible.
    scene->regions[scene->current]->visible = 0;
    scene->regions[index]->visible = 1;
    scene->current = index;
    return 1;
}

// Leaves current alone, so Show brings back the same region.
void Vela_Scene_Hide(Vela_Scene *scene)
{
    if (scene && scene->count > 0)
        scene->regions[scene->current]->visible = 0;
}

void Vela_Scene_Show(Vela_Scene *scene)
{
    if (scene && scene->count > 0)
        scene->regions[scene->current]->visible = 1;
}
