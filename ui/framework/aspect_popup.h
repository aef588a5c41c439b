// The aspect-ratio pop-up (changes the display format at once with left and right) and the
// colour-key help pop-up of the playback, time-shift, music and photo screens. UI task only.
#pragma once

#include <cstdint>

int aspect_popup_is_open();
/// Draws the pop-up; the caller then makes aspect_popup_handler() current.
void aspect_popup_open();
void aspect_popup_handler();
/// Removes the pop-up as OK does, without switching screens.
void aspect_popup_close();
/// The aspect setting follows the wide-screen setting and the decoder's wide flag.
void aspect_popup_follow_stream();
/// The first recording of the volume that a record slot is writing: 1 with its table index and its
/// name (at most RECORDING_NAME_MAX characters and a terminating zero), 0 when no slot writes one.
/// Called by no screen.
constexpr unsigned RECORDING_NAME_MAX = 38;
int osd_find_recording_file(uint16_t *index, char *name);
/// The choice shown and the number of choices.
uint8_t aspect_popup_choice();
uint8_t aspect_popup_choices();

constexpr uint8_t HELP_MODE_DVR = 0;
constexpr uint8_t HELP_MODE_TIMESHIFT = 1;
constexpr uint8_t HELP_MODE_MUSIC = 2;
constexpr uint8_t HELP_MODE_PHOTOS = 3;

void osd_help_popup_set_mode(uint8_t mode);
void osd_help_popup_create(uint8_t mode);
void osd_help_popup_draw();
void osd_help_popup_delete(uint8_t refresh);
struct Vela_Region;
/// The help pop-up's region, or null.
Vela_Region *osd_help_popup_region();
