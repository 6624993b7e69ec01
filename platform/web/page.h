// What the program asks of the page it runs in (index.html): its address, its
// canvas and controls, and a way to rest until something happens. Each call
// goes to the page's own script object `Kavelin`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::page {

// A parameter of the page's address (?name=value, or #name=value when the query
// lacks it; URL-decoded, zero bytes kept); nullopt when absent.
std::optional<std::string> Parameter(const char* name);

// Copies the rectangle (x, y, w, h) of a 640 x 350 RGBA picture to the canvas.
void ShowPicture(const uint8_t* rgba, int x, int y, int w, int h);

void SetTitle(const std::string& title);
// The text of the element with this id.
void SetText(const char* id, const std::string& text);

// Rests until a key or a button of the page wakes the program, or ms have passed.
void Rest(int ms);
// Ends a rest at once (after the event being handled).
void Wake();
// Lets the browser run its own work (painting, events) and comes back at once.
void Yield();
// Milliseconds on the page's monotonic clock.
double NowMs();

void ToggleFullscreen();
// The page can save files for the player (a sandboxed frame may forbid it).
bool CanDownload();
// Offers a printed page, as UTF-8 text, to be saved or printed.
void OfferChart(const std::string& text);
// The program has ended, with this message ("" for a normal end): the page
// offers to play again.
void ProgramEnded(const std::string& message);
// The page's headless run has filled its outputs.
void HeadlessDone();
// Sound starts at the player's first key or tap (browsers allow no sooner).
// The page tells the machine of the audio's state and of the tab's visibility
// (kavelin_audio_state, kavelin_visibility), from the start on.
void StartAudioOnGesture();
// Pauses the audio, dropping what it has not played yet.
void SuspendAudio();
// Plays the audio again; false when it cannot (never started, or the tab is hidden).
bool ResumeAudio();

}  // namespace platform::page
