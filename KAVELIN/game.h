// Blocks of the main module, as they call one another.
#pragma once

#include <cmath>
#include <optional>
#include <string>

#include "KAVELIN/game_state.h"

namespace KAVELIN {

// Start-up and the game loop.
void TitleScreen();
void InstructionScreen();  // ends the program when the player is not ready
void BuildTemplates();
void PrepareGames();             // BuildTemplates, then the first game's level (5) and arrival count
void BeginGame();                // resets the game, UpdateAlertLevel, DrawStatusPanel
void PlayGame();                 // turns until the game ends; returns after ShowCombatStatus
[[noreturn]] void EndProgram();  // throws runtime::ProgramEnd
// The exits after the game has started: each puts the screen back first.
[[noreturn]] void ExitToTextMode();  // text mode 0, colours 7 on 0, clear screen, EndProgram
[[noreturn]] void ExitWithSorry();   // "SORRY!" for 5 s, text mode 0 on pages 0, clear screen, EndProgram

// Status display.
void DrawStatusPanel();
void UpdateAlertLevel();
void RefreshStatusFields();
// Row 19: the KAVELINS' coordinates from their digits, in colour 7; the cursor's
// visibility is set when given.
constexpr int kCoordinateRow = 19;
void ShowCoordinateRow(std::optional<bool> cursorVisible = {});

// Text at (row, column), with no line end.
void PrintAt(int row, int column, const std::string& text);

// Turns, resolution, scoring.
void ClearFireOrders();
bool ResolveTurn();  // false when the station was lost
void DrawGameParameters(int16_t& drawBound, GAMEMODS::ParameterTable& table);
void StationLostSequence();
void ShowCombatStatus();

// The printed chart.
void PrintSectorGraph();

// The parts of a turn and of the end of a game.
void PlayTurn();          // refresh, intruder rows, orders, confirmation, pace
void ShowIntruderRows();  // rows 21 to 24; frees the slots of destroyed intruders
void EnterOrders();       // order entry and confirmation, until the orders stand
bool EndOfTurnChecks();   // false when the game ends; ends the program above level 25
void AceAnnouncement();
void EndGame();  // the score, then ShowCombatStatus
void PrinterErrorHandler();

// Whole number: round half to even.
inline float Whole(float v) { return std::nearbyint(v); }

}  // namespace KAVELIN
