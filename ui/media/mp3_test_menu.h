// The console's two MP3 test players ("mp3" and "mp2") and the empty word "mp3h". Each plays one
// file at a time in a task MP3PLAY of its own, through the audio decoder's clip input.
#pragma once

/// "mp3": the first player, which reads through the operating system's file I/O.
void mp3_test_menu(const char *line);
/// "mp2": the second player, which reads from the application store.
void mp2_test_menu(const char *line);
/// "mp3h": does nothing.
void mp3h_command_stub();

int audio_start(const char *name);
void audio_stop();
