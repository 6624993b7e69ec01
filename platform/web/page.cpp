// The calls into the page's script. Strings cross as UTF-8 in the module's
// memory. The page's object is named with quoted properties, which the
// minifier leaves alone.
#include "platform/web/page.h"

#include <emscripten.h>

#include <cstdlib>

namespace {

// The value is returned in memory from malloc, which the caller frees, and its
// length in bytes in *size (it may hold a zero byte); 0 when absent. The
// address's query is looked in first, then its fragment (#name=value), which
// the browser never sends to the server.
// clang-format off
EM_JS(char*, kv_parameter, (const char* name, int* size), {
  var key = UTF8ToString(name);
  var value = new URLSearchParams(location.search).get(key);
  if (value === null) value = new URLSearchParams(location.hash.slice(1)).get(key);
  if (value === null) return 0;
  var length = lengthBytesUTF8(value);
  var at = _malloc(length + 1);
  stringToUTF8(value, at, length + 1);
  HEAP32[size >> 2] = length;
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
// (a release: a press is no gesture on a touch screen) makes the context and
// its worklet. The worklet plays the blocks of samples the module renders on
// this thread (its memory is not shared with the worklet's), and asks for more
// when fewer than kLow frames are left, enough for kAhead. The context's state
// goes to the module, which suspends it in silence and while the tab is hidden.
// clang-format off
EM_JS(void, kv_start_audio_on_gesture, (), {
  var page = window['Kavelin'];
  var kLow = 3072, kAhead = 5120;
  function speaker(kLow) {
    class Speaker extends AudioWorkletProcessor {
      constructor() {
        super();
        this.blocks = [];
        this.at = 0;
        this.queued = 0;
        this.asked = false;
        this.port.onmessage = (e) => {
          if (e.data === 'flush') {
            this.blocks = [];
            this.at = 0;
            this.queued = 0;
          } else {
            this.blocks.push(e.data);
            this.queued += e.data.length;
          }
          this.asked = false;
        };
      }
      process(inputs, outputs) {
        var out = outputs[0][0], n = 0;
        while (n < out.length && this.blocks.length) {
          var block = this.blocks[0], take = Math.min(out.length - n, block.length - this.at);
          out.set(block.subarray(this.at, this.at + take), n);
          n += take;
          this.at += take;
          if (this.at === block.length) {
            this.blocks.shift();
            this.at = 0;
          }
        }
        out.fill(0, n);
        this.queued -= n;
        if (this.queued < kLow && !this.asked) {
          this.asked = true;
          this.port.postMessage(this.queued);
        }
        return true;
      }
    }
    registerProcessor('kavelin-speaker', Speaker);
  }
  function tellState() {
    var context = page['audio'];
    _kavelin_audio_state(context && context.state === 'running' && !document.hidden ? 1 : 0);
  }
  function render(queued) {
    var context = page['audio'], node = page['audioNode'];
    var count = Math.max(0, Math.ceil((kAhead - queued) / 128) * 128);
    var at = _kavelin_audio_render(count, context.sampleRate);
    var block = at ? HEAPF32.slice(at >> 2, (at >> 2) + count) : new Float32Array(count);
    page['audioBlocks']++;
    for (var i = 0; i < count; i++) {
      if (block[i] > 1e-3 || block[i] < -1e-3) {
        page['audibleBlocks']++;
        // How late a tone that woke the audio plays: from its waking to its
        // first sample's turn in the worklet.
        if (page['wokenAt'] !== null) {
          page['toneLateMs'] = performance.now() - page['wokenAt'] + (queued + i) / context.sampleRate * 1000;
          page['wokenAt'] = null;
        }
        break;
      }
    }
    node.port.postMessage(block, [block.buffer]);
  }
  function start() {
    if (document.hidden) return;
    var context = page['audio'];
    if (context) {
      if (context.state !== 'running' && page['audioNode']) page['resumeAudio']();
      return;
    }
    var Context = window.AudioContext || window['webkitAudioContext'];
    if (!Context || !window.AudioWorkletNode) {
      if (!page['audioRefused']) console.warn('kavelin: no sound: the browser plays it only for a page from https or localhost');
      page['audioRefused'] = true;
      return;
    }
    try {
      context = new Context();
    } catch (e) {
      return;
    }
    page['audio'] = context;
    page['audioBlocks'] = 0;
    page['audibleBlocks'] = 0;
    context.onstatechange = tellState;
    var source = URL.createObjectURL(new Blob(['(' + speaker.toString() + ')(' + kLow + ');'],
                                              { type: 'text/javascript' }));
    context.audioWorklet.addModule(source).then(function() {
      URL.revokeObjectURL(source);
      var node = new AudioWorkletNode(context, 'kavelin-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
      node.port.onmessage = function(e) { render(e.data); };
      node.connect(context.destination);
      page['audioNode'] = node;
      page['resumeAudio']();
    }).catch(function(e) {
      console.warn('kavelin: no sound: ' + e);
    });
  }
  // Blocks rendered before a pause are dropped, so that the next tone is not
  // held up behind them.
  page['suspendAudio'] = function() {
    var context = page['audio'], node = page['audioNode'];
    if (!context || !node) return;
    node.port.postMessage('flush');
    context.suspend().catch(function() {});
  };
  page['wokenAt'] = null;
  page['resumeAudio'] = function(forTone) {
    var context = page['audio'], node = page['audioNode'];
    if (!context || !node || document.hidden) return 0;
    page['wokenAt'] = forTone ? performance.now() : null;
    node.port.postMessage('flush');
    context.resume().then(tellState, function() {});
    return 1;
  };
  ['keydown', 'pointerup', 'touchend'].forEach(function(type) {
    window.addEventListener(type, start, true);
  });
  document.addEventListener('visibilitychange', function() {
    if (document.hidden) page['suspendAudio']();
    _kavelin_visibility(document.hidden ? 1 : 0);
    tellState();
  });
  _kavelin_visibility(document.hidden ? 1 : 0);
});

EM_JS(void, kv_suspend_audio, (), { window['Kavelin']['suspendAudio'] && window['Kavelin']['suspendAudio'](); });
EM_JS(int, kv_resume_audio, (), {
  var resume = window['Kavelin']['resumeAudio'];
  return resume ? resume(true) : 0;
});
// clang-format on

}  // namespace

namespace platform::page {

std::optional<std::string> Parameter(const char* name) {
  int size = 0;
  char* value = kv_parameter(name, &size);
  if (value == nullptr) return std::nullopt;
  std::string text(value, static_cast<size_t>(size));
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
void SuspendAudio() { kv_suspend_audio(); }
bool ResumeAudio() { return kv_resume_audio() != 0; }

}  // namespace platform::page
