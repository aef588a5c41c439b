// What the lower Common Interface stack calls in the layers above it: the CA PMT supervision, the
// MMI store and the CA system list.
#pragma once

#include <cstdint>

/// One tick of the CA PMT supervision; ci_timer, each pass.
void ci_ca_pmt_supervise();
/// Forgets the stored module menu or list.
void ci_mmi_store_clear();
/// Called when both slots' modules have given their application information.
void ci_dual_module_hook();

/// Creates the CA PMT source's lock; from ci_appl_init.
void ci_ca_init();
/// A transport connection went: the CA session's systems are forgotten and its slot bypassed.
void ci_ca_tc_gone(int ca_slot);
/// 1 when the CA session's module announced exactly the one system `id`.
int ci_ca_single_system(int ca_slot, uint16_t id);
/// The physical layer's part of a reset request, on its next read from slot 1 or 2: 1 when the
/// module is to be re-initialised now (the request is then cleared, the budget lowered and the
/// no-video watchdog armed with 12000 ms); 0 when there was no request or the picture is there.
int ci_ca_take_reset_request(uint16_t slot);
/// Driver requests 12 (menu or list answer: `choice`, 255 or key 28 close the MMI) and 14 (enquiry
/// answer: answ_id `choice`) on the MMI session slot; ci_appl.
void ci_mmi_answer(int slot, uint8_t code, uint8_t choice, uint8_t key);
