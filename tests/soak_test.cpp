// Soak: many headless games from random start times with random keystrokes
// (mostly orders, some garbage, control and extended keys, N and Esc at the
// confirmation). At every keyboard read the tables must hold what always holds,
// and during order entry the board must agree with them.
// KAVELIN_SOAK_GAMES sets the number of games (default 1000).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "KAVELIN/game_state.h"
#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "platform/machine.h"
#include "platform/memory_printer.h"
#include "platform/pc/readback.h"
#include "runtime/error.h"
#include "scripted_machine.h"

namespace {

using KAVELIN::game;

bool Whole(float v) { return std::nearbyint(v) == v; }

// Keys chosen at random as the program asks for them, on the headless clock.
class SoakHost : public testmachine::ScriptedMachine {
 public:
  SoakHost(uint32_t seed, double clock, int keyBudget)
      : ScriptedMachine(clock), rng_(seed), budget_(keyBudget), playAgain_(seed % 10 == 0 ? 1 : 0) {
    onKeyRead = [this] {
      Check();
      if (!failure.empty() || --budget_ < 0) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kKeysExhausted};
    };
    onKeysNeeded = [this] { keys.push_back(Next()); };
  }

  std::string failure;
  int combatStatusShown = 0;

 private:
  std::string Next() {
    if (keysSent_++ == 0) return "n";  // no sound: the effects still queue nothing
    if (keysSent_ == 2) return "Y";
    // At the summary: end the run, except that some runs play a second game.
    if (combatStatusShown > playAgain_) return "x";
    return RandomKey();
  }

  std::string RandomKey() {
    static const char kHex[] = "0123456789ABCDEFabcdef";
    const int r = static_cast<int>(rng_() % 1000);
    if (r < 560) return std::string(1, kHex[rng_() % 22]);
    if (r < 640) return " ";
    if (r < 680) return "/";
    if (r < 720) return "\r";
    if (r < 760) return "*";
    if (r < 880) return (rng_() % 3 == 0) ? "n" : "y";
    if (r < 900) return std::string(1, static_cast<char>(1 + rng_() % 26));          // control keys
    if (r < 920) return std::string("\0", 1) + static_cast<char>(59 + rng_() % 26);  // extended
    if (r < 960) return std::string(1, static_cast<char>(33 + rng_() % 94));         // anything printable
    if (r < 963) return "p";
    if (rng_() % 50 == 0) return "\x1b";  // leaves the program during order entry
    return "y";
  }

  void Fail(const std::string& what) {
    if (failure.empty()) failure = what;
  }

  void Check() {
    if (!failure.empty() || game.kavelinSerial == 0) return;  // no game begun yet
    int occupied = 0;
    for (int k = 1; k <= 3; ++k) {
      const auto& kv = game.kavelin[k];
      for (float c : kv.coord)
        if (!(c >= 0 && c <= 15 && Whole(c))) Fail("KAVELIN coordinate off the scale");
      if (kv.serial < 1 || !Whole(kv.serial)) Fail("KAVELIN serial");
    }
    for (int j = 1; j <= 4; ++j) {
      const auto& in = game.intruder[j];
      if (in.serial == 0) continue;
      ++occupied;
      for (float c : in.coord)
        if (!(c >= -2 && c <= 17)) Fail("intruder coordinate off the scale");
      if (in.serial > game.intruderSerial) Fail("intruder serial beyond the last one given");
    }
    if (game.activeIntruders != static_cast<float>(occupied)) Fail("activeIntruders disagrees with the table");
    if (game.kills < 0 || game.expended < 0 || game.intruderMoves < 0 || game.stationDamage < 0)
      Fail("a counter went negative");
    if (game.kills > game.intruderSerial) Fail("more kills than intruders");
    if (game.level < 1) Fail("level below 1");
    if (game.nearestIntruder < 0 || game.nearestIntruder > 20) Fail("nearestIntruder out of range");
    if (game.kavelinSerial < 3 || game.expended != game.kavelinSerial - 3) Fail("expended disagrees with the serials");

    if (platform::Video().mode != 9) return;
    const std::string bottom = platform::ScreenRowText(25);
    if (bottom.find("<Press any <KEY>") != std::string::npos) ++combatStatusShown;
    // The board during order entry and confirmation: the help line is on row 25
    // and the summary is not on row 21. Checked on every fourth read.
    if (bottom.rfind("   <SPACE> no change", 0) != 0 || keysSent_ % 4 != 0) return;
    if (platform::ScreenRowText(21).find("COMBAT STATUS") != std::string::npos) return;
    for (int j = 1; j <= 4; ++j) {
      const std::string row = platform::ScreenRowText(20 + j);
      const auto& in = game.intruder[j];
      const bool destroyedShown = row.find("<< INTRUDER DESTROYED >>") != std::string::npos;
      if (in.serial == 0) {
        if (!destroyedShown && row.find_first_not_of(' ') != std::string::npos)
          Fail("row " + std::to_string(20 + j) + " shows an intruder in a free slot: " + row);
        continue;
      }
      char expect[32];
      std::snprintf(expect, sizeof expect, "   INTRUDER %2d ", static_cast<int>(in.serial));
      if (row.rfind(expect, 0) != 0 || destroyedShown)
        Fail("row " + std::to_string(20 + j) + " disagrees with slot " + std::to_string(j) + ": " + row);
    }
  }

  std::mt19937 rng_;
  int budget_;
  int keysSent_ = 0;
  int playAgain_;
};

TEST(Soak, RandomGamesKeepTheirInvariants) {
  const char* env = std::getenv("KAVELIN_SOAK_GAMES");
  const int games = env ? std::atoi(env) : 1000;
  platform::PrinterPort* previousPrinter = platform::Printer();
  platform::MemoryPrinter printer;
  platform::SetPrinter(&printer);

  int finished = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int g = 0; g < games; ++g) {
    std::mt19937 pick(static_cast<uint32_t>(g));
    const double clock = static_cast<double>(pick() % 8640000) / 100.0;
    SoakHost host(static_cast<uint32_t>(g), clock, 4000);
    printer.bytes.clear();
    const platform::HeadlessResult run = testmachine::RunProgram(host);
    if (run.status != 0 && host.failure.empty()) host.failure = "error " + std::to_string(run.errorNumber);
    ASSERT_TRUE(host.failure.empty()) << "game " << g << " (clock " << clock << "): " << host.failure;
    if (host.combatStatusShown > 0) ++finished;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("soak: %d games, %d reached the combat status, %.1f games/s\n", games, finished, games / seconds);
  EXPECT_GT(finished, games / 2);

  platform::SetPrinter(previousPrinter);
}

}  // namespace
