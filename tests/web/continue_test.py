#!/usr/bin/env python3
"""Keeping and continuing in the browser, and recordings across screens.

- Golden rows kept and continued: each row's first keys played in the page's
  headless mode and kept in the browser's storage as a closed tab keeps them,
  then continued there with the rest of its keys, gives the row's screen
  text, tone log and printer bytes (cut after the ready question and mid-game).
- Across screens: every row recorded in the page replays in the native program
  to the row's outputs, and recorded by the native program replays in the page.
- The page in play: a game reloaded mid-game offers to continue (Enter takes
  it) and shows the same screen, plays on, and its own end leaves nothing
  kept; a native recording opened with the file picker is continued there.

Usage: tests/web/continue_test.py [--web DIR] [--native PROGRAM]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test as bt  # noqa: E402
import cdp  # noqa: E402


def tokens(keys):
    """The keys of a script one by one: {name}, {{ or a character."""
    return re.findall(r"\{\{|\{[^}]*\}|.", keys)


def key_count(parts):
    return sum(1 for t in parts if not t.startswith("{wait"))


def fail_after(printer, taken):
    """The row's printer for a part that comes after `taken` bytes were printed."""
    m = re.fullmatch(r"fail@(\d+):(\d+)", printer)
    return f"fail@{int(m.group(1)) - taken}:{m.group(2)}" if m else printer


def compare(name, got, first_printer=b"", printer_bytes=True):
    failures = []
    base = os.path.join(bt.GOLDEN, name)
    expected_screen = "".join(bt.read(base + ".screen").splitlines(keepends=True)[:25])
    if got["title"] != "kavelin: done":
        failures.append(f"{name}: title {got['title']!r} ({got['error']})")
    if got["screen"] != expected_screen:
        failures.append(f"{name}: screen text differs\n" + bt.diff(expected_screen, got["screen"]))
    if bt.fnv1a(got["tones"].encode()) != bt.read(base + ".tones"):
        failures.append(f"{name}: tone log differs")
    printed = first_printer + bytes.fromhex(got["printer"])
    if printer_bytes and printed != bt.read(base + ".printer", "rb"):
        failures.append(f"{name}: printer bytes differ ({len(printed)} bytes)")
    return failures


def page_outputs(browser, url):
    tab = browser.new_tab()
    try:
        tab.navigate(url)
        got = bt.outputs(tab)
        got["recording"] = tab.evaluate("document.getElementById('recording').textContent")
    finally:
        tab.close()
    got["errors"] = tab.errors
    return got


def kept_and_continued(browser, server, row):
    name, clock, printer, keys = row
    parts = tokens(keys)
    failures = []
    for split, at in (("after the ready question", 2), ("mid-game", 2 + max(0, key_count(parts) - 2) // 2)):
        store = urllib.parse.quote(f"{name}-{at}")
        first = page_outputs(browser, bt.headless_url(server, clock, printer, "".join(parts[:at])) +
                             f"&keep&store={store}")
        taken = bytes.fromhex(first["printer"])
        second = page_outputs(browser, bt.headless_url(server, clock, fail_after(printer, len(taken)),
                                                       "".join(parts[at:])) + f"&continue&store={store}")
        failures += [f"{name}, cut {split}: {f}" for f in compare(name, second, taken)]
        failures += [f"{name}, cut {split}: {e}" for e in first["errors"] + second["errors"]]
    return failures


def native(program, args):
    return subprocess.run([program] + args, capture_output=True, text=True, timeout=60)


def across_screens(browser, server, program, scratch, row):
    name, clock, printer, keys = row
    failures = []
    # Recorded in the page, replayed natively.
    got = page_outputs(browser, bt.headless_url(server, clock, printer, keys) + "&record")
    recording = os.path.join(scratch, name + ".page.rec")
    with open(recording, "w", encoding="utf-8", newline="") as f:
        f.write(got["recording"])
    screen, tones, paper = (os.path.join(scratch, name + suffix) for suffix in (".screen", ".tones", ".printer"))
    run = native(program, ["--headless", "--replay", recording, "--screen-text", screen, "--tones", tones] +
                 ([] if printer == "none" else ["--printer", paper]))
    if run.returncode != 0:
        failures.append(f"{name}: the page's recording does not replay natively: {run.stderr.strip()}")
    else:
        native_got = {"title": "kavelin: done", "error": "", "screen": bt.read(screen),
                      "tones": bt.read(tones), "printer": bt.read(paper, "rb").hex()}
        # A replay's printer takes every byte the game sent, where the recorded one failed part-way.
        failures += [f"{name}, page to native: {f}"
                     for f in compare(name, native_got, printer_bytes=not printer.startswith("fail@"))]
    # Recorded natively, replayed in the page.
    recording = os.path.join(scratch, name + ".native.rec")
    if printer.startswith("fail@"):
        return failures  # the command line has no failing printer
    run = native(program, ["--headless", "--clock", clock, "--keys", keys, "--record", recording] +
                 (["--printer", os.path.join(scratch, name + ".native.printer")] if printer == "ok" else []))
    if run.returncode != 0:
        return failures + [f"{name}: native recording failed: {run.stderr.strip()}"]
    with open(recording, encoding="utf-8", newline="") as f:
        text = f.read()
    # In the fragment, which no server sees: a long game's recording would make
    # an address longer than a server takes.
    got = page_outputs(browser, server.url + "index.html?headless&printer=" + printer + "#replay=" +
                       urllib.parse.quote(text, safe=""))
    failures += [f"{name}, native to page: {f}" for f in compare(name, got)]
    return failures + [f"{name}: {e}" for e in got["errors"]]


def test_kept_in_the_tab(browser, server, program, scratch):
    """A game reloaded mid-game is offered again, continued with Enter, and its end keeps nothing."""
    failures = []
    tab = browser.new_tab()
    url = server.url + "index.html?store=tab"
    tab.navigate(url)
    tab.wait_for("window.Kavelin && Kavelin.firstPaintMs", 30)
    bt.press(tab, "nY")
    tab.wait_for("Kavelin.screenText().includes('KAVELIN:  3')", 90)
    bt.press(tab, "12")
    tab.wait_for("Kavelin.screenText().includes('1\u25a02\u25a0')", 30)
    before = bt.screen_text(tab)
    tab.navigate(url)  # a reload: the page goes, and keeps the game
    tab.wait_for("!document.getElementById('continue-kept').hidden", 30)
    if not tab.evaluate("localStorage.getItem('kavelin.kept.tab') !== null"):
        failures.append("tab: nothing kept in the browser's storage")
    bt.press(tab, "{enter}")
    tab.wait_for("Kavelin.screenText().includes('1\u25a02\u25a0')", 30)
    if bt.screen_text(tab) != before:
        failures.append("tab: the continued screen is not the one left:\n" + bt.diff(before, bt.screen_text(tab)))
    bt.press(tab, "3{enter}{enter}")
    tab.wait_for("Kavelin.screenText().includes('VALID')", 30)
    bt.press(tab, "y")
    # The turn has run when the orders are asked again with KAVELIN 1 moved (an
    # intruder may or may not have come: that depends on the clock's second).
    tab.wait_for("!Kavelin.screenText().includes('VALID') && Kavelin.screenText().includes('1\u25a02\u25a03')", 60)
    bt.press(tab, "{esc}")
    tab.wait_for("Kavelin.ended", 30)
    if tab.evaluate("localStorage.getItem('kavelin.kept.tab') !== null"):
        failures.append("tab: the game's own end left it kept")

    # A native recording opened with the file picker, and continued.
    recording = os.path.join(scratch, "opened.rec")
    run = native(program, ["--headless", "--keys", "nY12", "--record", recording])
    screen = os.path.join(scratch, "opened.screen")
    native(program, ["--headless", "--keys", "nY12", "--screen-text", screen])
    if run.returncode != 0:
        failures.append("tab: native recording failed: " + run.stderr)
    else:
        document = tab.send("DOM.getDocument")
        node = tab.send("DOM.querySelector", {"nodeId": document["root"]["nodeId"], "selector": "#recording-file"})
        tab.send("DOM.setFileInputFiles", {"files": [recording], "nodeId": node["nodeId"]})
        tab.wait_for("!document.getElementById('continue-opened').hidden", 30)
        tab.evaluate("document.getElementById('continue-opened').click()")
        tab.wait_for("Kavelin.screenText().includes('1\u25a02\u25a0')", 30)
        if bt.screen_text(tab) != bt.read(screen):
            failures.append("tab: the opened recording's screen is not the native one:\n" +
                            bt.diff(bt.read(screen), bt.screen_text(tab)))
    tab.close()
    return failures + [f"tab: {e}" for e in tab.errors]


def run_again_if_unanswered(name, job):
    """A job whose tab stopped answering the browser's protocol is run once more in
    new tabs, saying so: a tab lost on a busy machine is not the page's fault, and a
    page that hangs does so again."""
    try:
        return job()
    except cdp.ProtocolError as e:
        print(f"{name}: {e}; once more", flush=True)
    return bt.run(job)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--web", default=os.path.join(bt.TOP, "build", "web"))
    parser.add_argument("--native", default=os.path.join(bt.TOP, "build", "test", "kavelin"))
    args = parser.parse_args()
    server = cdp.Server(args.web)
    browser = cdp.Browser()
    failures = []
    rows = bt.load_rows()
    try:
        with tempfile.TemporaryDirectory(prefix="kavelin-continue-web-") as scratch:
            jobs = [("the kept tab", lambda: test_kept_in_the_tab(browser, server, args.native, scratch))]
            jobs += [(row[0] + ", kept", lambda row=row: kept_and_continued(browser, server, row)) for row in rows]
            jobs += [(row[0] + ", across screens", lambda row=row: across_screens(browser, server, args.native,
                                                                                   scratch, row)) for row in rows]
            with ThreadPoolExecutor(max_workers=4) as pool:
                for (name, _), result in zip(jobs, pool.map(lambda job: run_again_if_unanswered(*job), jobs)):
                    failures += [f"{name}: {f}" for f in result]
    finally:
        browser.close()
        server.close()
    for f in failures:
        print("FAIL " + f)
    print(f"continue in the browser: {len(rows)} rows kept and continued, recorded across screens both ways; " +
          ("passed" if not failures else f"{len(failures)} failures"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
