#!/usr/bin/env python3
"""The browser build, tested in headless chromium.

- Golden rows: every row of tests/golden/scenarios.txt played in the page's
  headless mode gives the screen text, tone log and printer bytes recorded
  for the native program (the files the native golden test compares with).
- Bad requests: a bad key script, clock or printer says what and where.
- The page in play: real key events through a whole turn, the printed chart
  saved as a download, the end and "play again"; the canvas's picture at 4:3
  in the panel's colours; a page that may not save files gets the printer's
  error path; the keypad on a phone upright and sideways; a page opened from
  a file says how to serve it.
- Sound and rest: the title keeps its pace with audio and without; a hidden
  tab draws nothing and its audio rests, and audio that rested in silence
  wakes for the next tone.
- No page error and no console error on any of these pages.

Usage: tests/web/browser_test.py [--web DIR] [--only golden|play] [--measure] [--shots DIR]
--measure also reports the figures: sizes, first picture, CPU while waiting
for a key with and without audio, and a day's wait in a headless run.
--shots keeps the screenshots of the page on a phone, upright and sideways.
"""

import argparse
import base64
import gzip
import os
import re
import sys
import tempfile
import time
import urllib.parse
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GOLDEN = os.path.join(TOP, "tests", "golden")

# The panel's colours in the palette's display colours (blue, dark blue, cyan, white, grey).
PANEL_COLOURS = [(0x00, 0x00, 0xAA), (0x00, 0x00, 0x55), (0x00, 0xAA, 0xAA), (0xFF, 0xFF, 0xFF),
                 (0xAA, 0xAA, 0xAA)]

# Keys as a browser reports them: key, code, Windows key code, text.
KEYS = {
    "{enter}": ("Enter", "Enter", 13, "\r"),
    "{esc}": ("Escape", "Escape", 27, None),
    "*": ("*", "Digit8", 56, "*"),
    " ": (" ", "Space", 32, " "),
    # Keys that type nothing by themselves.
    "{shift}": ("Shift", "ShiftLeft", 16, None),
    "{capslock}": ("CapsLock", "CapsLock", 20, None),
    # The 6 of the top row of a French layout: "-" unshifted.
    "{fr6}": ("-", "Digit6", 54, "-"),
}
ALT, SHIFT = 1, 8


def key_event(name):
    if name in KEYS:
        return KEYS[name]
    code = "Digit" + name if name.isdigit() else "Key" + name.upper()
    return name, code, ord(name.upper()), name


def press(tab, keys):
    """Types keys (characters and {enter}, {esc}) as real key events."""
    for name in re.findall(r"\{\w+\}|.", keys):
        key, code, key_code, text = key_event(name)
        modifiers = SHIFT if key in ("*", "Shift") or (len(key) == 1 and key.isupper()) else 0
        tab.key(key, code, text, key_code, modifiers)


# ---------------------------------------------------------------------------
# Golden rows


def load_rows():
    """(name, clock, printer, keys) of each row, keys as the native golden test reads them."""
    rows = []
    with open(os.path.join(GOLDEN, "scenarios.txt"), encoding="utf-8") as table:
        for line in table:
            if not line.strip() or line.strip().startswith("#"):
                continue
            name, clock, printer, keys = (f.strip(" \t\r\n") for f in line.split("|", 3))
            if keys.startswith("@"):
                with open(os.path.join(GOLDEN, keys[1:]), encoding="utf-8") as f:
                    keys = "".join(k.rstrip("\r\n") for k in f if not k.startswith("#"))
            rows.append((name, clock, printer, drop_checkpoints(keys)))
    return rows


def drop_checkpoints(keys):
    """The key script without its {screen} and {screen +S} checkpoints."""
    out, i = "", 0
    while i < len(keys):
        if keys.startswith("{{", i):
            out, i = out + "{{", i + 2
        elif re.match(r"\{screen[ }]", keys[i:]):
            i = keys.index("}", i) + 1
        else:
            out, i = out + keys[i], i + 1
    return out


def fnv1a(data):
    h = 1469598103934665603
    for byte in data:
        h = ((h ^ byte) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    entries = data.count(b"\n")
    return f"{h:016x} {entries} entries\n"


def read(path, mode="r"):
    if not os.path.exists(path):
        return b"" if "b" in mode else ""
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8", "newline": ""})) as f:
        return f.read()


def headless_url(server, clock, printer, keys, fragment=False):
    """The script last in the query, or in the fragment, which no server sees and which has no length limit."""
    query = "headless&clock=" + clock + "&printer=" + urllib.parse.quote(printer, safe="")
    return server.url + "index.html?" + query + ("#" if fragment else "&") + "keys=" + urllib.parse.quote(keys, safe="")


def outputs(tab, timeout=120):
    tab.wait_for("window.Kavelin && Kavelin.done", timeout)
    text = "document.getElementById('{}').textContent"
    return {"title": tab.evaluate("document.title"),
            "screen": tab.evaluate(text.format("screen-text")),
            "tones": tab.evaluate(text.format("tones")),
            "printer": tab.evaluate(text.format("printer")),
            "error": tab.evaluate(text.format("error"))}


def play_row(browser, server, row):
    """The failures of one golden row."""
    name, clock, printer, keys = row
    tab = browser.new_tab()
    try:
        tab.navigate(headless_url(server, clock, printer, keys, fragment=True))
        got = outputs(tab)
    finally:
        tab.close()
    failures = [f"{name}: {e}" for e in tab.errors]
    base = os.path.join(GOLDEN, name)
    expected_screen = "".join(read(base + ".screen").splitlines(keepends=True)[:25])
    if got["title"] != "kavelin: done":
        failures.append(f"{name}: title {got['title']!r} ({got['error']})")
    if got["screen"] != expected_screen:
        failures.append(f"{name}: screen text differs\n" + diff(expected_screen, got["screen"]))
    if fnv1a(got["tones"].encode()) != read(base + ".tones"):
        failures.append(f"{name}: tone log differs: {fnv1a(got['tones'].encode()).strip()}, "
                        f"recorded {read(base + '.tones').strip()}")
    if bytes.fromhex(got["printer"]) != read(base + ".printer", "rb"):
        failures.append(f"{name}: printer bytes differ ({len(got['printer']) // 2} bytes, "
                        f"recorded {len(read(base + '.printer', 'rb'))})")
    return failures


def diff(expected, actual):
    e, a = expected.splitlines(), actual.splitlines()
    lines = []
    for i in range(max(len(e), len(a))):
        x = e[i] if i < len(e) else "(none)"
        y = a[i] if i < len(a) else "(none)"
        if x != y:
            lines.append(f"  line {i + 1}\n    expected: {x}\n    actual:   {y}")
    return "\n".join(lines[:25])


def test_golden_rows(browser, server):
    rows = load_rows()
    assert rows, "no golden rows"
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda row: play_row(browser, server, row), rows))
    failures = [f for r in results for f in r]
    print(f"golden rows: {len(rows) - sum(1 for r in results if r)} of {len(rows)} the same as the native program")
    return failures


def test_bad_requests(browser, server):
    """A bad key script, clock or printer ends the headless page with one message
    saying what and where, in the page and in its title; the script is checked
    as the command line checks it, zero bytes included."""
    failures = []
    control = "column 3: control character in the script (name special keys, such as {enter})"
    for address, message in [
            ("?headless&keys=" + urllib.parse.quote("y{nokey}"), "keys, column 2: unknown key {nokey}"),
            ("?headless#keys=nY%00%7Bbogus", "keys, " + control),
            ("#headless&keys=nY%0D%0A%01", "keys, line 2, column 1: " + control[len("column 3: "):]),
            ("?headless&clock=25:00:00", "clock: want HH:MM:SS or HH:MM:SS.hh, not 25:00:00"),
            ("?headless&printer=sometimes", "printer: want ok, none or fail@N:ERR, not sometimes")]:
        tab = browser.new_tab()
        try:
            tab.navigate(server.url + "index.html" + address)
            got = outputs(tab, 30)
        finally:
            tab.close()
        if got["title"] != "kavelin: bad " + message or got["error"] != message:
            failures.append(f"{address}: title {got['title']!r}, message {got['error']!r}, not {message!r}")
        failures += [f"{address}: {e}" for e in tab.errors]
    return failures


# ---------------------------------------------------------------------------
# The page in play

SOUND_QUESTION = "Do you want sound"


def screen_text(tab):
    return tab.evaluate("Kavelin.screenText()")


def canvas_screenshot(tab):
    """(width, height, rows) of the canvas as the tab shows it."""
    box = tab.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                       " return [r.x, r.y, r.width, r.height]; })()")
    shot = tab.send("Page.captureScreenshot", {"format": "png", "clip": {
        "x": box[0], "y": box[1], "width": box[2], "height": box[3], "scale": 1}})
    return cdp.decode_png(base64.b64decode(shot["data"]))


def check_picture(width, height, rows, what, scale=1):
    failures = []
    # Within a CSS pixel of 4:3: the layout rounds to whole CSS pixels, which a
    # screen of density `scale` shows as that many device pixels.
    if abs(width * 3 - height * 4) > 4 * scale:
        failures.append(f"{what}: the canvas shows {width} x {height}, not 4:3")
    seen = {p for row in rows for p in row}
    missing = [c for c in PANEL_COLOURS if c not in seen]
    if missing:
        failures.append(f"{what}: the panel's colours {['%02x%02x%02x' % c for c in missing]} are missing")
    return failures


def test_play(browser, server, downloads, figures):
    """y, y, a turn of orders, P with the chart saved, Esc, play again."""
    failures = []
    tab = browser.new_tab()
    tab.send("Emulation.setDeviceMetricsOverride", {"width": 1000, "height": 700, "deviceScaleFactor": 1,
                                                    "mobile": False})
    browser.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads,
                                                 "eventsEnabled": True})
    started = time.monotonic()
    tab.navigate(server.url + "index.html")
    figures["first picture (ms)"] = round(tab.wait_for("window.Kavelin && Kavelin.firstPaintMs", 30))
    # Keys whose browser default would scroll or move the focus stay the game's
    # (the sound question passes over them).
    tab.evaluate("window.kept = []; addEventListener('keydown', e => kept.push(e.key + ':' + e.defaultPrevented))")
    for key, code, key_code in [("ArrowDown", "ArrowDown", 40), ("Tab", "Tab", 9), ("Backspace", "Backspace", 8),
                                ("PageDown", "PageDown", 34)]:
        tab.key(key, code, None, key_code)
    kept = tab.evaluate("kept")
    if any(not k.endswith(":true") for k in kept) or len(kept) != 4:
        failures.append(f"keys left to the browser: {kept}")
    if tab.evaluate("document.activeElement !== document.body"):
        failures.append("a key moved the focus from the game")

    # A new screen density (the window moved to another screen): the canvas is drawn at its size.
    width = tab.evaluate("document.getElementById('screen').width")
    tab.send("Emulation.setDeviceMetricsOverride", {"width": 1000, "height": 700, "deviceScaleFactor": 2,
                                                    "mobile": False})

    # Typed during the title: the keys wait in the buffer for the questions.
    press(tab, "yy")
    tab.wait_for("Kavelin.screenText().includes('KAVELIN:  3')", 90)
    figures["sound question answered, board shown (s)"] = round(time.monotonic() - started, 1)
    if tab.evaluate("document.getElementById('screen').width") <= width:
        failures.append(f"at twice the density the canvas stays {width} pixels wide")
    failures += check_picture(*canvas_screenshot(tab), "the board")
    if figures.get("measure"):
        tab.wait_for("Kavelin.audio.state === 'suspended'", 30)
        measure_idle(tab, figures, "the board waiting for orders, audio at rest")

    # A whole turn: the first KAVELIN moves to C-F-6, the others stay; Enter
    # says the orders are valid. Shift and CapsLock alone type nothing, and the
    # top row's 6 of a French layout types 6.
    press(tab, "{shift}{capslock}CF{fr6}{enter}{enter}")
    tab.wait_for(f"Kavelin.screenText().includes('VALID')", 30)
    press(tab, "{enter}")
    tab.wait_for("!Kavelin.screenText().includes('VALID')", 30)  # the turn runs
    tab.wait_for("Kavelin.screenText().includes('<P>rint graph')", 60)
    if "C\u25a0F\u25a06" not in screen_text(tab):
        failures.append("the turn did not move KAVELIN 1 to C-F-6:\n" + screen_text(tab))

    press(tab, "P")
    tab.wait_for("Kavelin.chartsOffered > 0", 30)
    tab.evaluate("document.getElementById('save-chart').click()")
    chart = wait_for_file(os.path.join(downloads, "kavelin-chart.txt"), 30)
    if "\f" in chart or "\r" in chart or chart.count("\n") != 40 or "[000]" not in chart:
        failures.append("the saved chart is not the chart's 40 lines:\n" + chart[:400])
    if "\u2588" in chart or "\ufffd" in chart:
        failures.append("the saved chart has characters that are not the printer's text")

    press(tab, "{esc}")
    tab.wait_for("Kavelin.ended", 30)
    message = tab.evaluate("document.getElementById('message').textContent")
    if tab.evaluate("document.getElementById('play-again').hidden"):
        failures.append("no 'play again' at the end")
    tab.evaluate("document.getElementById('play-again').click()")
    tab.wait_for("!Kavelin.ended && Kavelin.screenText().trim() !== ''", 30)
    if message != "The program has ended.":
        failures.append(f"the end says {message!r}")
    tab.close()
    failures += [f"play: {e}" for e in tab.errors]
    return failures


def test_fullscreen(browser, server):
    """Full screen on F11, and back on Alt+Enter. Run alone: the browser lets only
    the tab in front go full screen."""
    tab = browser.new_tab()
    tab.navigate(server.url + "index.html")
    tab.wait_for("window.Kavelin && Kavelin.firstPaintMs", 30)
    tab.send("Page.bringToFront")
    tab.key("F11", "F11", None, 122)
    tab.wait_for("document.fullscreenElement && document.fullscreenElement.id === 'app'", 10)
    tab.key("Enter", "Enter", "\r", 13, ALT)
    tab.wait_for("!document.fullscreenElement", 10)
    tab.close()
    return [f"full screen: {e}" for e in tab.errors]


def wait_for_file(path, timeout):
    deadline = time.monotonic() + timeout
    while not os.path.exists(path) or os.path.getsize(path) == 0:
        if time.monotonic() > deadline:
            raise AssertionError(f"no download {path}")
        time.sleep(0.05)
    time.sleep(0.2)
    with open(path, encoding="utf-8", newline="") as f:  # line ends as saved
        return f.read()


KEYPAD = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "A", "B", "C", "D", "E", "F", "*", "Space",
          "Y", "N", "X", "P", "Esc", "Enter"]


def tap(tab, label):
    """A tap of a finger on the keypad's button with this label."""
    x, y = tab.evaluate("(() => { const b = [...document.querySelectorAll('#keypad button')]"
                        f".find(b => b.textContent === {label!r}).getBoundingClientRect();"
                        " return [b.x + b.width / 2, b.y + b.height / 2]; })()")
    tab.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    tab.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


PHONES = {"portrait": (390, 844), "landscape": (844, 390)}


def phone(tab, orientation):
    width, height = PHONES[orientation]
    tab.send("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 3, "mobile": True,
        "screenOrientation": {"type": orientation + "Primary", "angle": 0 if orientation == "portrait" else 90}})


def check_phone_layout(tab, orientation):
    """Upright: the picture at the top at the full width, the keypad filling the
    rest with large keys. Sideways: the keypad beside a picture of nearly the
    screen's height."""
    width, height = PHONES[orientation]
    boxes = tab.evaluate("(() => { const r = e => { const b = e.getBoundingClientRect();"
                         " return [b.left, b.top, b.right, b.bottom]; };"
                         " return [r(document.getElementById('screen')), r(document.getElementById('keypad')),"
                         " r(document.querySelector('#keypad button'))]; })()")
    (cl, ct, cr, cb), (kl, kt, kr, kb), (bl, bt, br, bb) = boxes
    failures = []
    if orientation == "portrait":
        if ct > 1 or cr - cl < width - 2:
            failures.append(f"the picture is not at the top at the full width: {boxes[0]}")
        if kt < cb - 1 or kb < height - 8 or bb - bt < 90:
            failures.append(f"the keypad does not fill the rest under the picture with large keys: {boxes[1:]}")
    else:
        if cb - ct < 0.9 * height or cr > kl + 1:
            failures.append(f"the picture is not beside the keypad at nearly the full height: {boxes[:2]}")
        if kr > width + 1 or kb > height + 1 or bb - bt < 44:
            failures.append(f"the keypad's keys do not fit beside the picture: {boxes[1:]}")
    return [f"phone, {orientation}: {f}" for f in failures]


def test_keypad(browser, server, shots):
    """The keypad of a touch screen has exactly the game's keys, and they play;
    a phone upright and sideways shows the picture and the keypad side by side
    or one above the other (screenshots of both are kept with --shots)."""
    tab = browser.new_tab()
    phone(tab, "portrait")
    tab.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    tab.navigate(server.url + "index.html")
    tab.wait_for("window.Kavelin && Kavelin.firstPaintMs", 30)
    failures = []
    if not tab.evaluate("document.body.classList.contains('touch')"):
        failures.append("keypad: a touch screen shows no keypad")
    labels = tab.evaluate("[...document.querySelectorAll('#keypad button')].map(b => b.textContent)")
    if sorted(labels) != sorted(KEYPAD):
        failures.append(f"keypad: keys {labels}")
    # No sound, ready: the keys wait in the buffer. The end of the first tap
    # lets the audio start (its start is no gesture on a touch screen).
    tap(tab, "N")
    try:
        tab.wait_for("Kavelin.audio && Kavelin.audio.state === 'running'", 10)
    except AssertionError:
        failures.append("keypad: the first tap did not start the audio")
    tap(tab, "Y")
    tab.wait_for("Kavelin.screenText().includes('KAVELIN:  3')", 90)
    for orientation in ("portrait", "landscape"):
        phone(tab, orientation)
        time.sleep(0.3)  # the new layout, and the picture drawn at its size
        failures += check_phone_layout(tab, orientation)
        failures += check_picture(*canvas_screenshot(tab), f"the board on a phone, {orientation}",
                                  scale=tab.evaluate("window.devicePixelRatio"))
        if shots:
            shot = tab.send("Page.captureScreenshot", {"format": "png"})
            with open(os.path.join(shots, f"phone-{orientation}.png"), "wb") as f:
                f.write(base64.b64decode(shot["data"]))
    tap(tab, "Esc")
    tab.wait_for("Kavelin.ended", 30)
    tab.close()
    return failures + [f"keypad: {e}" for e in tab.errors]


def test_the_program_missing(browser, server, web):
    """Opened from a file, the page says it must be served, and how; served
    without its program, it says what did not load."""
    failures = []
    for address, says in [("file://" + os.path.abspath(os.path.join(web, "index.html")), "tools/web.sh"),
                          (server.url + "lost/index.html", "kavelin.js did not load")]:
        tab = browser.new_tab()
        tab.navigate(address)
        try:
            notice = tab.wait_for("!document.getElementById('notice').hidden && "
                                  "document.getElementById('notice').textContent", 30)
        finally:
            tab.close()
        if says not in notice:
            failures.append(f"{address}: the page says {notice!r}")
    return failures


def test_audio_pace(browser, server, figures):
    """The title's tunes keep their pace whether audio plays them or the clock
    does: two tabs started in the same second of the clock (which seeds the
    tunes), one with audio started at once by a Shift press (which types
    nothing), come to the sound question within 10% of each other."""
    tabs = [browser.new_tab(), browser.new_tab()]
    time.sleep(1.05 - time.time() % 1)

    def question_time(start_audio):
        tab = tabs[0 if start_audio else 1]
        started = time.monotonic()
        tab.navigate(server.url + "index.html")
        tab.wait_for("window.Kavelin && Kavelin.firstPaintMs", 30)
        if start_audio:
            tab.key("Shift", "ShiftLeft", None, 16, SHIFT)
        tab.wait_for(f"Kavelin.screenText().includes('{SOUND_QUESTION}')", 120, interval=0.01)
        at = time.monotonic() - started
        blocks = tab.evaluate("Kavelin.audibleBlocks || 0")
        if figures.get("measure"):
            what = "audio started" if start_audio else "no audio"
            if start_audio:
                tab.wait_for("Kavelin.audio.state === 'suspended'", 60)
                figures["audio at rest after the sound question (s)"] = round(time.monotonic() - started - at, 1)
            blocks_before = tab.evaluate("Kavelin.audioBlocks || 0")
            measure_idle(tab, figures, f"waiting for a key, {what}")
            figures[f"audio blocks a second, waiting for a key, {what}"] = round(
                (tab.evaluate("Kavelin.audioBlocks || 0") - blocks_before) / 10, 1)
        tab.close()
        return at, blocks, tab.errors

    with ThreadPoolExecutor(max_workers=2) as pool:
        with_audio, without = pool.map(question_time, (True, False))
    figures["sound question, audio started (s)"] = round(with_audio[0], 2)
    figures["sound question, no audio (s)"] = round(without[0], 2)
    failures = [f"audio pace: {e}" for e in with_audio[2] + without[2]]
    if abs(with_audio[0] - without[0]) > 0.1 * without[0]:
        failures.append(f"audio pace: the sound question after {with_audio[0]:.1f} s with audio, "
                        f"{without[0]:.1f} s without")
    if not with_audio[1]:
        failures.append("audio pace: the audio played no sound")
    return failures


HIDE = """(hidden => {
  Object.defineProperty(document, 'hidden', {configurable: true, get: () => hidden});
  Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => hidden ? 'hidden' : 'visible'});
  document.dispatchEvent(new Event('visibilitychange'));
})(%s)"""


def test_rest_while_hidden(browser, server):
    """A hidden tab's audio rests and it draws nothing; shown again, the title's
    next tone brings the audio back without a key, and the tab draws again."""
    tab = browser.new_tab()
    tab.navigate(server.url + "index.html")
    tab.wait_for("window.Kavelin && Kavelin.firstPaintMs", 30)
    tab.key("Shift", "ShiftLeft", None, 16, SHIFT)
    failures = []
    tab.wait_for("Kavelin.audio && Kavelin.audio.state === 'running' && Kavelin.audibleBlocks > 0", 30)
    tab.evaluate(HIDE % "true")
    tab.wait_for("Kavelin.audio.state === 'suspended'", 10)
    audible = tab.evaluate("Kavelin.audibleBlocks")
    tab.evaluate(HIDE % "false")
    tab.wait_for(f"Kavelin.audio.state === 'running' && Kavelin.audibleBlocks > {audible}", 20)
    # The cursor blinks at the sound question: a picture every quarter second.
    tab.wait_for(f"Kavelin.screenText().includes('{SOUND_QUESTION}')", 120)
    tab.evaluate(HIDE % "true")
    shown = tab.evaluate("Kavelin.picturesShown")
    time.sleep(1.5)
    if tab.evaluate("Kavelin.picturesShown") != shown:
        failures.append("hidden: the tab went on drawing")
    tab.evaluate(HIDE % "false")
    tab.wait_for(f"Kavelin.picturesShown > {shown}", 10)
    tab.close()
    return failures + [f"hidden: {e}" for e in tab.errors]


SANDBOXED_PAGE = ("<!doctype html><title>sandboxed</title><link rel='icon' href='data:,'>"
                  "<iframe sandbox='allow-scripts allow-same-origin' style='width:800px;height:600px'"
                  " src='index.html'></iframe>")


def test_sandboxed_printer(browser, server, figures):
    """A frame that may not save files: P shows the game's printer-not-ready line,
    and its alarm is heard though the audio had rested in the silence before."""
    tab = browser.new_tab()
    tab.navigate(server.url + "sandboxed.html")
    frame = "document.querySelector('iframe').contentWindow"
    tab.wait_for(f"{frame}.Kavelin && {frame}.Kavelin.firstPaintMs", 30)
    tab.evaluate(f"{frame}.focus()")
    press(tab, "nY")  # no sound, ready; the audio starts, and rests in the silence
    tab.wait_for(f"{frame}.Kavelin.screenText().includes('KAVELIN:  3')", 90)
    tab.wait_for(f"{frame}.Kavelin.audio && {frame}.Kavelin.audio.state === 'suspended'", 30)
    audible = tab.evaluate(f"{frame}.Kavelin.audibleBlocks")
    # P from the keypad's call, with no key event: the alarm alone wakes the audio.
    tab.evaluate(f"{frame}.Module._kavelin_keypad(80)")
    tab.wait_for(f"{frame}.Kavelin.screenText().includes('PRINTER NOT READY')", 30)
    failures = []
    try:
        tab.wait_for(f"{frame}.Kavelin.audibleBlocks > {audible}", 10)
        figures["the alarm after the audio rested, late by (ms)"] = round(tab.evaluate(f"{frame}.Kavelin.toneLateMs"))
    except AssertionError:
        failures.append("sandboxed frame: the alarm was not heard after the audio had rested")
    offered = tab.evaluate(f"{frame}.Kavelin.chartsOffered")
    tab.close()
    failures += [f"sandboxed frame: {e}" for e in tab.errors]
    if offered:
        failures.append("sandboxed frame: a chart was offered where downloads are blocked")
    return failures


# ---------------------------------------------------------------------------
# Figures


def measure_idle(tab, figures, what, seconds=10):
    def task_seconds():
        metrics = tab.send("Performance.getMetrics")["metrics"]
        return {m["name"]: m["value"] for m in metrics}["TaskDuration"]
    tab.send("Performance.enable")
    before, start = task_seconds(), time.monotonic()
    time.sleep(seconds)
    after, end = task_seconds(), time.monotonic()
    figures[f"CPU, {what} (% of a core)"] = round((after - before) / (end - start) * 100, 2)


def measure(browser, server, web, figures):
    for name in ("index.html", "kavelin.js", "kavelin.wasm"):
        with open(os.path.join(web, name), "rb") as f:
            figures[f"gzip {name} (bytes)"] = len(gzip.compress(f.read(), 9))
    figures["gzip total (KB)"] = round(sum(v for k, v in figures.items() if k.startswith("gzip ")) / 1024, 1)

    # Navigation to the first picture painted, on a fresh tab each time.
    times = []
    for _ in range(7):
        tab = browser.new_tab()
        tab.navigate(server.url + "index.html")
        times.append(tab.wait_for("window.Kavelin && Kavelin.firstPaintMs", 30))
        tab.close()
    times.sort()
    figures["first picture, 7 loads (ms)"] = f"median {times[3]:.0f}, {times[0]:.0f}-{times[-1]:.0f}"

    # A day of waiting in a headless run: the page yields to the browser by the time it held it.
    tab = browser.new_tab()
    started = time.monotonic()
    tab.navigate(server.url + "index.html?headless#keys=" + urllib.parse.quote("{wait 86400}"))
    outputs(tab, 300)
    figures["headless {wait 86400} (s)"] = round(time.monotonic() - started, 1)
    tab.close()


def browser_cpu_seconds(browser):
    """CPU time of the browser and all its processes so far."""
    children, total = {}, 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(pid), int(fields[11]) + int(fields[12])))
    todo = [browser.process.pid]
    while todo:
        for pid, ticks in children.get(todo.pop(), []):
            total += ticks
            todo.append(pid)
    return total / os.sysconf("SC_CLK_TCK")


def measure_rest(web, figures):
    """The whole browser's CPU (its audio thread and compositor too) with one
    tab at the sound question, sound started and at rest, over 10 s."""
    server, browser = cdp.Server(web), cdp.Browser()
    try:
        tab = browser.new_tab()
        tab.navigate(server.url + "index.html")
        tab.wait_for("window.Kavelin && Kavelin.firstPaintMs", 30)
        tab.key("Shift", "ShiftLeft", None, 16, SHIFT)
        tab.wait_for(f"Kavelin.screenText().includes('{SOUND_QUESTION}')", 120)
        time.sleep(5)  # the tune's end, and the audio's rest after it
        before, start = browser_cpu_seconds(browser), time.monotonic()
        time.sleep(10)
        used = browser_cpu_seconds(browser) - before
        figures["CPU of the whole browser, one tab waiting for a key, audio started (% of a core)"] = round(
            used / (time.monotonic() - start) * 100, 2)
    finally:
        browser.close()
        server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--web", default=os.path.join(TOP, "build", "web"))
    parser.add_argument("--only", choices=("golden", "play"))
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("--shots", help="keep the phone screenshots in this folder")
    args = parser.parse_args()
    for name in ("index.html", "kavelin.js", "kavelin.wasm"):
        if not os.path.exists(os.path.join(args.web, name)):
            raise SystemExit(f"browser tests: {args.web}/{name} is missing (tools/web.sh build)")

    with open(os.path.join(args.web, "index.html"), encoding="utf-8") as f:
        lost = f.read()  # the page in a folder without its program
    server = cdp.Server(args.web, {"/sandboxed.html": SANDBOXED_PAGE, "/lost/index.html": lost})
    browser = cdp.Browser()
    failures, figures = [], {"measure": args.measure}
    try:
        with tempfile.TemporaryDirectory(prefix="kavelin-downloads-") as downloads:
            if args.only in (None, "play"):
                failures += run(lambda: test_fullscreen(browser, server))
            jobs = []
            if args.only in (None, "golden"):
                jobs += [lambda: test_golden_rows(browser, server), lambda: test_bad_requests(browser, server)]
            if args.only in (None, "play"):
                jobs += [lambda: test_play(browser, server, downloads, figures),
                         lambda: test_sandboxed_printer(browser, server, figures),
                         lambda: test_keypad(browser, server, args.shots),
                         lambda: test_the_program_missing(browser, server, args.web),
                         lambda: test_audio_pace(browser, server, figures),
                         lambda: test_rest_while_hidden(browser, server)]
            if args.measure:
                jobs.append(lambda: measure(browser, server, args.web, figures) or [])
                jobs.append(lambda: measure_rest(args.web, figures) or [])
            with ThreadPoolExecutor(max_workers=len(jobs)) as pool:
                for result in pool.map(lambda job: run(job), jobs):
                    failures += result
    finally:
        browser.close()
        server.close()
    figures.pop("measure")
    for name, value in figures.items():
        print(f"  {name}: {value}")
    for f in failures:
        print("FAIL " + f)
    print("browser tests: " + ("passed" if not failures else f"{len(failures)} failures"))
    return 1 if failures else 0


def run(job):
    try:
        return job()
    except (AssertionError, cdp.ProtocolError) as e:
        return [f"{type(e).__name__}: {e}"]


if __name__ == "__main__":
    sys.exit(main())
