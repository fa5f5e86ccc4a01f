// The browser build in a real browser: Debian's Chromium, headless, driven by playwright-core
// (no browser of its own). `node browser_tests.mjs CASE` runs one case and exits 0 when it
// passes; `node browser_tests.mjs bench` measures window.showplayer.run() in frames a second.
//
// Environment: WEB_DIR (build/web), NODE_MODULES (where playwright-core is), CONFORMANCE_DIR,
// SHOWPLAYER and SHOWTOOL (the native programs, the reference), SCALE_FRAME (the native scaler).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const WEB_DIR = env('WEB_DIR');
const CONFORMANCE_DIR = env('CONFORMANCE_DIR');
const { chromium } = createRequire(path.resolve(env('NODE_MODULES'), 'x.js'))('playwright-core');

// --- the page on a server of its own on a free port of 127.0.0.1; /shows/NAME serves a
// conformance show, as a show put beside the page.
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

function serve() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const file = url.pathname.startsWith('/shows/')
      ? path.join(CONFORMANCE_DIR, path.basename(url.pathname))
      : path.join(WEB_DIR, url.pathname === '/' ? 'index.html' : path.basename(url.pathname));
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      response.end(bytes);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Opens the page; every console error and uncaught exception is kept in `errors`.
async function open(browser, query = '', options = {}) {
  const page = await browser.newPage(options);
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${baseUrl}/${query}`);
  await page.waitForFunction(() => ['ready', 'refused'].includes(document.body.dataset.state));
  return { page, errors };
}

const state = (page) => page.evaluate(() => document.body.dataset.state);
const waitForState = (page, wanted, timeout = 30000) =>
  page.waitForFunction((s) => document.body.dataset.state === s, wanted, { timeout });
// Waits until the frame last presented is of the mode 13h (320 pixels wide).
const waitForMode13 = (page) =>
  page.waitForFunction(() => { const f = showplayer.frame(); return f && f.width === 320; }, null,
    { timeout: 30000 });

function conformanceCases() {
  return fs.readdirSync(CONFORMANCE_DIR).filter((f) => f.endsWith('.args')).sort().map((file) => {
    const name = file.slice(0, -'.args'.length);
    const args = fs.readFileSync(path.join(CONFORMANCE_DIR, file), 'utf8').trim().split(/\s+/);
    const option = (flag) => { const i = args.indexOf(flag); return i < 0 ? undefined : args[i + 1]; };
    return {
      name,
      frames: option('--frames') === undefined ? undefined : Number(option('--frames')),
      keys: option('--keys'),
      status: Number(fs.readFileSync(path.join(CONFORMANCE_DIR, `${name}.status`), 'utf8')),
      trace: fs.readFileSync(path.join(CONFORMANCE_DIR, `${name}.trace`), 'utf8'),
      show: fs.readFileSync(path.join(CONFORMANCE_DIR, `${name}.exe`)),
    };
  });
}

// What `showtool check NAME` prints for a show under that file name.
function showtoolCheck(bytes, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'showplayer-web-'));
  try {
    fs.writeFileSync(path.join(dir, name), bytes);
    try {
      return execFileSync(env('SHOWTOOL'), ['check', name], { cwd: dir, encoding: 'utf8' });
    } catch (e) {
      return e.stdout;  // status 3: refused
    }
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
}

// The exit text of a show (the built-in one without `bytes`) as the native player prints it,
// without CRs, as the page shows it (the shows here keep to ASCII).
function nativeExitText(bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'showplayer-web-'));
  try {
    const args = ['--headless', '--keys', '5:esc'];
    if (bytes) {
      args.push(path.join(dir, 'show.exe'));
      fs.writeFileSync(args.at(-1), bytes);
    }
    return execFileSync(env('SHOWPLAYER'), args, { encoding: 'latin1' }).replace(/\r/g, '');
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
}

// The canvas and the composed frame in one task, so that both are of the same presented frame;
// then the native scaler's canvas from that frame, compared byte for byte.
async function checkCanvasIsTheScaledFrame(page, label) {
  const shot = await page.evaluate(() => {
    // Bytes as base64: a long array would cross to the test as slow JSON numbers.
    const base64 = (bytes) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      return btoa(text);
    };
    const canvas = document.getElementById('screen-canvas');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const frame = showplayer.frame();
    const rect = canvas.getBoundingClientRect();
    return {
      canvas: base64(pixels), width: canvas.width, height: canvas.height,
      cssWidth: rect.width, ratio: devicePixelRatio,
      frame: base64(frame.data), frameWidth: frame.width, frameHeight: frame.height,
    };
  });
  assert.equal(shot.width, Math.floor(shot.cssWidth * shot.ratio + 1e-6), `${label}: backing store at devicePixelRatio`);
  assert.equal(shot.height, Math.floor((shot.width * 3) / 4), `${label}: 4:3`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'showplayer-web-'));
  try {
    fs.writeFileSync(path.join(dir, 'frame.rgba'), Buffer.from(shot.frame, 'base64'));
    execFileSync(env('SCALE_FRAME'), [path.join(dir, 'frame.rgba'), String(shot.frameWidth),
      String(shot.frameHeight), String(shot.width), String(shot.height), path.join(dir, 'canvas.rgba')]);
    const expected = fs.readFileSync(path.join(dir, 'canvas.rgba'));
    const actual = Buffer.from(shot.canvas, 'base64');
    assert.equal(actual.length, expected.length, `${label}: canvas size`);
    const first = actual.findIndex((b, i) => b !== expected[i]);
    assert.ok(first < 0, `${label}: canvas pixel ${Math.floor(first / 4)} of ${shot.width} × ${shot.height} ` +
      `differs from the native scaler's`);
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
}

const CASES = {
  // The page opens on the built-in show's start screen with its play button, and says nothing
  // on the console.
  async 'page-loads'(browser) {
    const { page, errors } = await open(browser);
    assert.equal(await state(page), 'ready');
    assert.ok(await page.isVisible('#play'));
    assert.equal(await page.textContent('#show-name'), 'the built-in show');
    const frame = await page.evaluate(() => { const f = showplayer.frame(); return [f.width, f.height]; });
    assert.deepEqual(frame, [720, 400], 'the DOS prompt in text mode');
    await page.waitForTimeout(500);
    assert.deepEqual(errors, []);
  },

  // run() gives the native headless trace, byte for byte, for every conformance case.
  async 'run-conformance'(browser) {
    const { page, errors } = await open(browser);
    for (const c of conformanceCases()) {
      const result = await page.evaluate(async ({ show, name, keys, frames }) => {
        try {
          return { trace: await showplayer.run({ show: new Uint8Array(show), name, keys, frames }) };
        } catch (e) {
          return { status: e.status, message: e.message };
        }
      }, { show: Array.from(c.show), name: `${c.name}.exe`, keys: c.keys, frames: c.frames });
      if (c.status === 0) {
        assert.equal(result.trace, c.trace, `${c.name}: the trace`);
      } else {
        assert.equal(result.status, c.status, `${c.name}: refused`);
        assert.equal(`${result.message}\n`, showtoolCheck(c.show, `${c.name}.exe`), `${c.name}: the problems`);
      }
    }
    // The built-in show under its own name, and the frame limit's default.
    const builtin = await page.evaluate(() => showplayer.run({ frames: 50, keys: 'pre:esc' }));
    const native = spawnSync(env('SHOWPLAYER'), ['--headless', '--frames', '50', '--keys', 'pre:esc',
      '--trace', '-'], { encoding: 'utf8' });
    assert.equal(builtin, native.stderr, 'the built-in show');
    const wrongKeys = await page.evaluate(() => showplayer.run({ keys: '5:nokey' }).catch((e) => e.status));
    assert.equal(wrongKeys, 2);
    assert.deepEqual(errors, []);
  },

  // A real-time play: Esc after some frames ends the show, and the page shows the final text
  // screen with the exit text and a button to play again.
  async 'real-time-esc'(browser) {
    const { page, errors } = await open(browser);
    await page.click('#play');
    await waitForMode13(page);
    assert.equal(await state(page), 'playing');
    await page.keyboard.press('KeyA');  // ignored by the show, as on DOS
    await page.waitForTimeout(300);
    assert.equal(await state(page), 'playing');
    // A headless run while the play waits for its next animation frame: its own trace, and the
    // play goes on.
    const during = await page.evaluate(() => showplayer.run({ frames: 30, keys: 'pre:esc' }));
    assert.equal(during, spawnSync(env('SHOWPLAYER'), ['--headless', '--frames', '30', '--keys', 'pre:esc',
      '--trace', '-'], { encoding: 'utf8' }).stderr);
    const before = await page.evaluate(() => showplayer.frame().number);
    await page.waitForFunction((n) => showplayer.frame().number > n + 10, before);
    assert.equal(await state(page), 'playing');
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    const frame = await page.evaluate(() => { const f = showplayer.frame(); return [f.width, f.height]; });
    assert.deepEqual(frame, [720, 400], 'the final text screen');
    assert.ok(await page.isVisible('#play-again'));
    assert.equal(await page.textContent('#exit-text'), nativeExitText(null));
    // Played again, the on-screen Esc button ends it too.
    await page.click('#play-again');
    await waitForMode13(page);
    await page.click('#esc');
    await waitForState(page, 'ended');
    assert.deepEqual(errors, []);
  },

  // A real-time play passes the frame waits of every effect: the lead-in fade, the openings and
  // closings by fade, tiles and slide. Each show ends on Esc after its opening with the final
  // text screen and the native exit text.
  async 'real-time-effects'(browser) {
    for (const name of ['fades-inout', 'tiles-inout', 'slides-updown']) {
      const { page, errors } = await open(browser, `?show=shows/${name}.exe`);
      await page.click('#play');
      await page.waitForFunction(() => showplayer.frame().number > 250, null, { timeout: 30000 });
      assert.equal(await state(page), 'playing', `${name}: playing`);
      await page.keyboard.press('Escape');
      await waitForState(page, 'ended');
      const frame = await page.evaluate(() => { const f = showplayer.frame(); return [f.width, f.height]; });
      assert.deepEqual(frame, [720, 400], `${name}: the final text screen`);
      assert.equal(await page.textContent('#exit-text'),
        nativeExitText(fs.readFileSync(path.join(CONFORMANCE_DIR, `${name}.exe`))), `${name}: the exit text`);
      assert.deepEqual(errors, [], `${name}: errors`);
      await page.close();
    }
  },

  // The canvas holds the composed frame scaled by the project's scaler into its backing store,
  // exactly, at devicePixelRatio 1 and 2: a frame of the show, in fullscreen, the final text
  // screen, and after a resize.
  async 'canvas-pixels'(browser) {
    for (const ratio of [1, 2]) {
      const { page, errors } = await open(browser, '', { deviceScaleFactor: ratio, viewport: { width: 900, height: 800 } });
      await checkCanvasIsTheScaledFrame(page, `ratio ${ratio}, start screen`);
      await page.click('#play');
      await waitForMode13(page);
      await page.waitForTimeout(400);
      await checkCanvasIsTheScaledFrame(page, `ratio ${ratio}, playing`);
      // Fullscreen from the button, the largest 4:3 that fits; a double-click leaves it.
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'screen');
      await page.waitForTimeout(200);
      await checkCanvasIsTheScaledFrame(page, `ratio ${ratio}, fullscreen`);
      await page.dblclick('#screen-canvas');
      await page.waitForFunction(() => !document.fullscreenElement);
      await page.keyboard.press('NumpadAdd');
      await waitForState(page, 'ended');
      await checkCanvasIsTheScaledFrame(page, `ratio ${ratio}, final text screen`);
      await page.setViewportSize({ width: 611, height: 700 });  // a width that is no multiple
      await page.waitForTimeout(300);
      await checkCanvasIsTheScaledFrame(page, `ratio ${ratio}, resized`);
      assert.deepEqual(errors, []);
      await page.close();
    }
  },

  // A malformed show dropped onto the page lists its problems, one per line, as showtool check
  // words them, and does not play; a good one plays, also when dropped during a play.
  async 'drop-malformed'(browser) {
    const { page } = await open(browser);
    const refused = fs.readFileSync(path.join(CONFORMANCE_DIR, 'spine-refused.exe'));
    const shows = [
      ['spine-refused.exe', refused],
      ['cut-short.exe', refused.subarray(0, 300)],
      ['notes.txt', Buffer.from('not a show\n')],
    ];
    for (const [name, bytes] of shows) {
      await page.evaluate(({ name, bytes }) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(bytes)], name));
        document.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, cancelable: true }));
        document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
      }, { name, bytes: Array.from(bytes) });
      await waitForState(page, 'refused');
      const expected = showtoolCheck(bytes, name);
      assert.ok(expected.split('\n').length >= 2, `${name}: showtool check finds a problem`);
      assert.equal(await page.textContent('#problems'), expected, `${name}: the problems`);
      assert.ok(await page.isVisible('#problems'));
      await page.evaluate(() => { document.body.dataset.state = 'checked'; });
    }
    // A good show dropped after them plays.
    await page.evaluate((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'slides-updown.exe'));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
    }, Array.from(fs.readFileSync(path.join(CONFORMANCE_DIR, 'slides-updown.exe'))));
    await waitForState(page, 'playing');
    assert.ok(await page.isHidden('#problems'));
    // One dropped while it plays stops it (the run ends by a throw after a resumed wait) and
    // plays in its place.
    await page.waitForFunction(() => showplayer.frame().number > 20);
    await page.evaluate((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'tiles-inout.exe'));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
    }, Array.from(fs.readFileSync(path.join(CONFORMANCE_DIR, 'tiles-inout.exe'))));
    await page.waitForFunction(() => document.getElementById('show-name').textContent === 'tiles-inout.exe');
    await waitForState(page, 'playing');
    await page.waitForFunction(() => showplayer.frame().number > 170, null, { timeout: 30000 });
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    assert.equal(await page.textContent('#exit-text'),
      nativeExitText(fs.readFileSync(path.join(CONFORMANCE_DIR, 'tiles-inout.exe'))));
  },

  // ?show=URL loads a show beside the page; it plays from the play button.
  async 'show-parameter'(browser) {
    const { page, errors } = await open(browser, '?show=shows/scroller-curve.exe');
    assert.equal(await state(page), 'ready');
    assert.equal(await page.textContent('#show-name'), 'scroller-curve.exe');
    await page.click('#play');
    await waitForMode13(page);
    await page.keyboard.press('NumpadSubtract');
    await waitForState(page, 'ended');
    assert.equal(await page.textContent('#exit-text'),
      nativeExitText(fs.readFileSync(path.join(CONFORMANCE_DIR, 'scroller-curve.exe'))));
    const missing = await open(browser, '?show=shows/none.exe');
    assert.equal(await state(missing.page), 'refused');
    assert.match(await missing.page.textContent('#problems'), /^shows\/none.exe: cannot load: HTTP 404/);
    assert.deepEqual(errors, []);
  },
};

let baseUrl;

// Frames a second of run() in Chromium and of the native headless player under the same
// conditions (the built-in show's first 42,000 frames with the frame trace), the best of five runs
// of each taken in turns, as a busy machine slows both; with the load average around them, which
// says how busy it was.
async function bench(browser) {
  const { page } = await open(browser);
  const frames = 42000;
  const runs = 5;
  await page.evaluate(() => showplayer.run({ frames: 100 }));  // warmed up
  const load = () => os.loadavg()[0].toFixed(2);
  const loadBefore = load();
  let web = 0;
  let native = 0;
  for (let i = 0; i < runs; ++i) {
    const seconds = await page.evaluate(async (frames) => {
      const start = performance.now();
      await showplayer.run({ frames });
      return (performance.now() - start) / 1000;
    }, frames);
    web = Math.max(web, frames / seconds);
    const start = process.hrtime.bigint();
    execFileSync(env('SHOWPLAYER'), ['--headless', '--frames', String(frames), '--trace', '/dev/null']);
    native = Math.max(native, frames / (Number(process.hrtime.bigint() - start) / 1e9));
  }
  const number = (n) => Math.round(n).toLocaleString('en-US').padStart(7);
  console.log(`the built-in show, ${frames.toLocaleString('en-US')} frames with the trace, the best of ${runs} ` +
    `runs each; load average ${loadBefore} before, ${load()} after, on ${os.cpus().length} cores\n` +
    `  run() in Chromium               ${number(web)} frames/s\n` +
    `  showplayer --headless --trace   ${number(native)} frames/s\n` +
    `  run() reaches ${(web / native).toFixed(2)} of native`);
}

const which = process.argv[2];
if (which !== 'bench' && !(which in CASES)) {
  console.error(`usage: browser_tests.mjs CASE|bench; cases: ${Object.keys(CASES).join(' ')}`);
  process.exit(2);
}
const server = await serve();
baseUrl = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox'] });
try {
  if (which === 'bench') await bench(browser);
  else await CASES[which](browser);
  console.log(`${which}: passed`);
} catch (e) {
  console.error(`${which}: FAILED\n${e.stack || e}`);
  process.exitCode = 1;
} finally {
  await browser.close();
  server.close();
}
