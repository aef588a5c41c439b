// The software update: checks for a download announced on the network.
#pragma once

/// Lets a software-update check that the SI manager interrupted go on.
void ota_check_resume();
