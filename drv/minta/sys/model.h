// The receiver's model name, as the console, the service database print and the serial dump
// give it.
#pragma once

inline constexpr char STB_MODEL_NAME[] = "KORVEL_PAL_VKR_CZE_PVR_32C_24M";
