// Not built yet: each call reports failure or does nothing.
#include "ui/live/live.h"

void set_mute_flag(int) {}

void ui_audio_mute(int) {}

void fp_show_channel(int) {}

void osd_banner_display(int) {}
