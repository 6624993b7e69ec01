// The calls into the page's script. Strings cross as UTF-8 in the module's
// memory. The page's object is named with quoted properties, which the
// minifier leaves alone.
#include "platform/web/page.h"

#include <emscripten.h>

#include <cstdlib>

namespace {

// The value is returned in memory from malloc, which the caller frees; 0 when absent.
// clang-format off
EM_JS(char*, kv_parameter, (const char* name), {
  var value = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (value === null) return 0;
  var size = lengthBytesUTF8(value) + 1;
  var at = _malloc(size);
  stringToUTF8(value, at, size);
  return at;
});

EM_JS(void, kv_show_picture, (const uint8_t* rgba, int x, int y, int w, int h), {
  window['Kavelin']['showPicture'](HEAPU8.subarray(rgba, rgba + 640 * 350 * 4), x, y, w, h);
});

EM_JS(void, kv_set_title, (const char* title), { document.title = UTF8ToString(title); });

EM_JS(void, kv_set_text, (const char* id, const char* text, int size), {
  document.getElementById(UTF8ToString(id)).textContent = UTF8ToString(text, size);
});

// Resolves at the first wake-up from the page (a key, a button) or after ms.
EM_ASYNC_JS(void, kv_rest, (int ms), {
  await new Promise(function(resolve) {
    var page = window['Kavelin'];
    var timer = setTimeout(function() { page['wake'] = null; resolve(); }, ms);
    page['wake'] = function() { clearTimeout(timer); page['wake'] = null; resolve(); };
  });
});

EM_JS(void, kv_wake, (), {
  var wake = window['Kavelin']['wake'];
  if (wake) wake();
});

EM_JS(void, kv_toggle_fullscreen, (), { window['Kavelin']['toggleFullscreen'](); });
EM_JS(int, kv_can_download, (), { return window['Kavelin']['canDownload']() ? 1 : 0; });
EM_JS(void, kv_offer_chart, (const char* text, int size), {
  window['Kavelin']['offerChart'](UTF8ToString(text, size));
});
EM_JS(void, kv_program_ended, (const char* message), {
  window['Kavelin']['programEnded'](UTF8ToString(message));
});
EM_JS(void, kv_headless_done, (), { window['Kavelin']['headlessDone'](); });
// clang-format on

// WebAudio may start only at a gesture of the player: the first key or tap
// makes the context and its processor, which asks the module for samples.
// clang-format off
EM_JS(void, kv_start_audio_on_gesture, (), {
  var page = window['Kavelin'];
  var start = function() {
    var context = page['audio'];
    if (context && context.state === 'running') return;
    if (!context) {
      var Context = window.AudioContext || window['webkitAudioContext'];
      if (!Context) return;
      try {
        context = new Context();
      } catch (e) {
        return;
      }
      // A processor on this thread: the module's memory is not shared with a worklet's.
      var node = context.createScriptProcessor(2048, 0, 1);
      node.onaudioprocess = function(e) {
        var out = e.outputBuffer.getChannelData(0);
        page['audioBlocks']++;
        var at = _kavelin_audio_render(out.length, context.sampleRate);
        if (at) {
          out.set(HEAPF32.subarray(at >> 2, (at >> 2) + out.length));
        } else {
          out.fill(0);
        }
      };
      node.connect(context.destination);
      page['audio'] = context;
      page['audioBlocks'] = 0;
      page['audioNode'] = node;
    }
    context.resume().catch(function() {});
  };
  ['keydown', 'pointerdown', 'pointerup', 'touchend'].forEach(function(type) {
    window.addEventListener(type, start, true);
  });
});
// clang-format on

}  // namespace

namespace platform::page {

std::optional<std::string> Parameter(const char* name) {
  char* value = kv_parameter(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  std::free(value);
  return text;
}

void ShowPicture(const uint8_t* rgba, int x, int y, int w, int h) { kv_show_picture(rgba, x, y, w, h); }
void SetTitle(const std::string& title) { kv_set_title(title.c_str()); }
void SetText(const char* id, const std::string& text) { kv_set_text(id, text.data(), static_cast<int>(text.size())); }
void Rest(int ms) { kv_rest(ms); }
void Wake() { kv_wake(); }
void Yield() { emscripten_sleep(0); }
double NowMs() { return emscripten_get_now(); }
void ToggleFullscreen() { kv_toggle_fullscreen(); }
bool CanDownload() { return kv_can_download() != 0; }
void OfferChart(const std::string& text) { kv_offer_chart(text.data(), static_cast<int>(text.size())); }
void ProgramEnded(const std::string& message) { kv_program_ended(message.c_str()); }
void HeadlessDone() { kv_headless_done(); }
void StartAudioOnGesture() { kv_start_audio_on_gesture(); }

}  // namespace platform::page
