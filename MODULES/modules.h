// Utilities: key input and prompts, waits on the clock, two short sound signals
// and row clearing.
#pragma once

#include <cstdint>
#include <string>

namespace MODULES {

// Program start: the pace reference back to 0.
void Reset();

void PollKey(std::string& key, int16_t& code, int16_t& chr, int16_t& digitValue);
void AskYesNo(std::string& key, int16_t& letter, int16_t& code);
void PressKeyOrExit(std::string& key, int16_t row, int16_t& width);

// Seconds since midnight, single precision, from the machine's clock.
float TimeOfDay();
void PauseSeconds(float seconds);
void PaceWait(float delay);

void ShortBeeps(float setting, float count);
void AlarmTrill(float setting);

void ClearToLineEnd();
void ClearRows(int16_t width, int16_t firstRow, int16_t lastRow);

}  // namespace MODULES
