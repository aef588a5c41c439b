// The console's repeat-key test ("krepeat"): a software timer posts listed keys to the user
// interface, one a period, for soak tests of the screens.
#pragma once

#include <cstdint>

/// How the timer chooses its key.
enum repeat_key_mode_t : uint8_t {
    KEY_REPEAT_ONE = 0,  ///< always the first listed key
    KEY_REPEAT_ONCE = 1, ///< the list once; the test stops before the last key is posted
    KEY_REPEAT_SEQ = 2,  ///< the list over and over
    KEY_REPEAT_RAND = 3, ///< a listed key at random
};

/// The keys a list holds.
constexpr int REPEAT_KEY_MAX = 99;

/// The sub-shell "key> ". Each entry lists the key "down" once more. Leaving it ("return", "quit"
/// or a hung-up terminal) keeps a running test running. Console task only.
int repeat_key_test_shell();

// The shell's steps. Console task only.

/// Lists the named key (dbg_key_lookup); an unknown name or a full list adds nothing.
void repeat_key_add(const char *name);
void repeat_key_set_mode(const char *word);
void repeat_key_view();
/// Mode seq, no keys, period 1000 ms.
void repeat_key_reset();
void repeat_key_keyreset();
/// The next key is the first again.
void repeat_key_cntreset();
/// For the next start; a running timer keeps its period.
void repeat_key_set_period(uint32_t ms);
void repeat_key_test_start();
void repeat_key_test_stop();

/// The timer's callback, once a period; runs where the software timers call back (at interrupt
/// level for a period of up to 100 ms). It never waits: a key that finds the user interface's queue
/// full is dropped, with one console line for each run of dropped keys.
void repeat_key_test_timer_handler();
