// The browser build in a real browser: Debian's Chromium, headless, driven by playwright-core
// (no browser of its own). `node browser_tests.mjs CASE` runs one case and exits 0 when it
// passes; `node browser_tests.mjs bench` measures window.showplayer.run() in frames a second.
//
// Environment: WEB_DIR (build/web), NODE_MODULES (where playwright-core is), CONFORMANCE_DIR,
// SHOWPLAYER and SHOWTOOL (the native programs, the reference), SCALE_FRAME (the native scaler),
// SITE_SCRIPT (site.py, for the serving cases).
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const WEB_DIR = env('WEB_DIR');
const CONFORMANCE_DIR = env('CONFORMANCE_DIR');
const { chromium } = createRequire(path.resolve(env('NODE_MODULES'), 'x.js'))('playwright-core');
// The flags every Chromium of these tests starts with: no sandbox (the tests may run as root),
// and nothing fetched from Google's servers (the machine may have no network).
const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-background-networking'];

// --- the page on a server of its own on a free port of 127.0.0.1; /shows/NAME serves a
// conformance show, as a show put beside the page; /players.html?shows=A,B,... is a page of one
// <show-player> per show, as an embedder writes it.
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

function playersPage(shows) {
  const players = shows.map((name, i) =>
    `  <figure><show-player id="p${i}" src="shows/${name}"></show-player><figcaption>${name}</figcaption></figure>`);
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>players</title><link rel="icon" href="data:,">
<style>body { display: grid; grid-template-columns: repeat(4, 240px); gap: 8px; } figure { margin: 0; }</style>
<script type="module" src="show-player.js"></script></head>
<body>
${players.join('\n')}
</body></html>
`;
}

// The benchmark's pages: one player `width` CSS pixels wide, with its start screen; and a bare
// canvas of that size with one pixel changed at every display refresh, what Chromium costs for a
// changing canvas whatever draws it. Both count the display's refreshes (refreshTimes).
const REFRESH_COUNTER = `window.refreshTimes = [];
  const tick = (time) => { refreshTimes.push(time); requestAnimationFrame(tick); };
  requestAnimationFrame(tick);`;

function benchPage(width) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>bench</title><link rel="icon" href="data:,">
<style>body { margin: 0; background: #111; } show-player { width: ${width}px; }</style>
<script type="module" src="show-player.js"></script></head>
<body><show-player id="player" preload></show-player><script>${REFRESH_COUNTER}</script></body></html>
`;
}

function floorPage(width) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>floor</title><link rel="icon" href="data:,">
<style>body { margin: 0; background: #111; }</style></head>
<body><canvas id="canvas"></canvas><script>
  const canvas = document.getElementById('canvas');
  canvas.width = Math.floor(${width} * devicePixelRatio);
  canvas.height = Math.floor(canvas.width * 3 / 4);
  canvas.style.width = canvas.width / devicePixelRatio + 'px';
  const context = canvas.getContext('2d', { alpha: false });
  const image = new ImageData(canvas.width, canvas.height);
  window.pictures = 0;
  const draw = () => {
    image.data[3] = 255;
    image.data[0] = ++pictures & 255;
    context.putImageData(image, 0, 0, 0, 0, 1, 1);
    requestAnimationFrame(draw);
  };
  requestAnimationFrame(draw);
  ${REFRESH_COUNTER}
</script></body></html>
`;
}

function serve() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const generated = {
      '/players.html': () => playersPage(url.searchParams.get('shows').split(',')),
      '/bench.html': () => benchPage(Number(url.searchParams.get('width'))),
      '/floor.html': () => floorPage(Number(url.searchParams.get('width'))),
    }[url.pathname];
    if (generated) {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end(generated());
      return;
    }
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

// Opens the page; every console error and uncaught exception is kept in `errors`. Waits until
// the page's player has loaded (or could not).
async function open(browser, query = '', options = {}) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('close', () => context.close().catch(() => {}));  // the browser may be closing too
  await page.goto(`${baseUrl}/${query}`);
  await page.waitForFunction(() => ['ready', 'refused', 'failed'].includes(document.getElementById('player').state));
  return { page, errors };
}

const state = (page, player = '#player') => page.$eval(player, (p) => p.state);
const waitForState = (page, wanted, player = '#player', timeout = 30000) =>
  page.waitForFunction(({ p, s }) => document.querySelector(p).state === s, { p: player, s: wanted }, { timeout });
// Waits until the frame last presented is of the mode 13h (320 pixels wide).
const waitForMode13 = (page) =>
  page.waitForFunction(() => { const f = showplayer.frame(); return f && f.width === 320; }, null,
    { timeout: 30000 });
// The text the page's player says over its picture (a refusal, a failure).
const message = (page, player = '#player') =>
  page.$eval(player, (p) => (p.parts.message.hidden ? null : p.parts.message.querySelector('span').textContent));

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

function withScratch(use) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'showplayer-web-'));
  try {
    return use(dir);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// What `showtool check NAME` prints for a show under that file name.
function showtoolCheck(bytes, name) {
  return withScratch((dir) => {
    fs.writeFileSync(path.join(dir, name), bytes);
    try {
      return execFileSync(env('SHOWTOOL'), ['check', name], { cwd: dir, encoding: 'utf8' });
    } catch (e) {
      return e.stdout;  // status 3: refused
    }
  });
}

// The exit text of a show (the built-in one without `bytes`) as the native player prints it,
// without CRs, as the page shows it (the shows here keep to ASCII).
function nativeExitText(bytes) {
  return withScratch((dir) => {
    const args = ['--headless', '--keys', '5:esc'];
    if (bytes) {
      args.push(path.join(dir, 'show.exe'));
      fs.writeFileSync(args.at(-1), bytes);
    }
    return execFileSync(env('SHOWPLAYER'), args, { encoding: 'latin1' }).replace(/\r/g, '');
  });
}

// The native headless trace of a show (a conformance case by name, the built-in one without)
// with a key list.
function nativeTrace(show, keys, frames) {
  return withScratch((dir) => {
    const args = ['--headless', '--trace', path.join(dir, 'trace')];
    if (keys) args.push('--keys', keys);
    if (frames !== undefined) args.push('--frames', String(frames));
    if (show) args.push(path.join(CONFORMANCE_DIR, `${show}.exe`));
    spawnSync(env('SHOWPLAYER'), args, { stdio: 'ignore' });
    return fs.readFileSync(path.join(dir, 'trace'), 'utf8');
  });
}

// The canvas of a player and its composed frame in one task, so that both are of the same
// presented frame; then the native scaler's canvas from that frame, compared byte for byte.
async function checkCanvasIsTheScaledFrame(page, label, player = '#player') {
  const shot = await page.$eval(player, (p) => {
    // Bytes as base64: a long array would cross to the test as slow JSON numbers.
    const base64 = (bytes) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      return btoa(text);
    };
    const canvas = p.parts.canvas;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const frame = p.player.frame();
    const rect = canvas.getBoundingClientRect();
    return {
      canvas: base64(pixels), width: canvas.width, height: canvas.height,
      cssWidth: rect.width, ratio: devicePixelRatio,
      frame: base64(frame.data), frameWidth: frame.width, frameHeight: frame.height,
    };
  });
  assert.equal(shot.width, Math.floor(shot.cssWidth * shot.ratio + 1e-6), `${label}: backing store at devicePixelRatio`);
  assert.equal(shot.height, Math.floor((shot.width * 3) / 4), `${label}: 4:3`);
  withScratch((dir) => {
    fs.writeFileSync(path.join(dir, 'frame.rgba'), Buffer.from(shot.frame, 'base64'));
    execFileSync(env('SCALE_FRAME'), [path.join(dir, 'frame.rgba'), String(shot.frameWidth),
      String(shot.frameHeight), String(shot.width), String(shot.height), path.join(dir, 'canvas.rgba')]);
    const expected = fs.readFileSync(path.join(dir, 'canvas.rgba'));
    const actual = Buffer.from(shot.canvas, 'base64');
    assert.equal(actual.length, expected.length, `${label}: canvas size`);
    const first = actual.findIndex((b, i) => b !== expected[i]);
    assert.ok(first < 0, `${label}: canvas pixel ${Math.floor(first / 4)} (x ${Math.floor(first / 4) % shot.width}, ` +
      `y ${Math.floor(first / 4 / shot.width)}) of ${shot.width} × ${shot.height} is ` +
      `${[...actual.subarray(first & ~3, (first & ~3) + 4)]}, the native scaler's ${[...expected.subarray(first & ~3, (first & ~3) + 4)]}`);
  });
  return shot;
}

// Whether every pixel of a player's canvas is black.
const canvasIsBlack = (page, player = '#player') => page.$eval(player, (p) => {
  const canvas = p.parts.canvas;
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  for (let i = 0; i < pixels.length; i += 4) {
    if (pixels[i] || pixels[i + 1] || pixels[i + 2]) return false;
  }
  return true;
});

// Drops a file onto the page as a visitor drags it from a file manager.
const drop = (page, name, bytes) => page.evaluate(({ name, bytes }) => {
  const data = new DataTransfer();
  data.items.add(new File([new Uint8Array(bytes)], name));
  document.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, cancelable: true }));
  document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
}, { name, bytes: Array.from(bytes) });

// Where things are in the window: the player's picture, its buttons, the page's controls, as
// client rectangles; which are in view; the page's scroll offset.
const geometry = (page) => page.evaluate(() => {
  const box = (element) => {
    if (!element || element.hidden || element.offsetParent === null && getComputedStyle(element).position !== 'fixed') return null;
    const r = element.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  };
  const p = document.getElementById('player');
  const line = (element) => {
    if (!element || element.hidden) return 0;
    const range = document.createRange();
    range.selectNodeContents(element);
    return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
  };
  return {
    view: { width: innerWidth, height: innerHeight }, scroll: [scrollX, scrollY],
    picture: box(p.parts.picture), canvas: [p.parts.canvas.width, p.parts.canvas.height],
    play: box(p.parts.play), playLines: line(p.parts.play), esc: box(p.parts.esc),
    loading: box(p.parts.loading), message: box(p.parts.message),
    open: box(document.getElementById('open')), fullscreen: box(document.getElementById('fullscreen')),
  };
});

function assertInside(inner, outer, label) {
  assert.ok(inner, `${label}: shown`);
  const slack = 0.5;
  assert.ok(inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
    inner.x + inner.width <= outer.x + outer.width + slack && inner.y + inner.height <= outer.y + outer.height + slack,
  `${label}: ${JSON.stringify(inner)} is not inside ${JSON.stringify(outer)}`);
}

// The picture and every control in view, the picture 4:3 and as large as the player's box
// allows, nothing scrolled.
async function checkFits(page, label, shown) {
  const g = await geometry(page);
  const view = { x: 0, y: 0, width: g.view.width, height: g.view.height };
  assert.deepEqual(g.scroll, [0, 0], `${label}: the page scrolled`);
  assertInside(g.picture, view, `${label}: the picture`);
  assert.equal(g.canvas[1], Math.floor((g.canvas[0] * 3) / 4), `${label}: the canvas is 4:3`);
  const box = await page.$eval('#player', (p) => { const r = p.getBoundingClientRect(); return { width: r.width, height: r.height }; });
  assert.ok(g.picture.width >= box.width - 1.5 || g.picture.height >= box.height - 1.5,
    `${label}: the picture ${g.picture.width} × ${g.picture.height} does not fill its box ${box.width} × ${box.height}`);
  assertInside(g.open, view, `${label}: Open a show`);
  assertInside(g.fullscreen, view, `${label}: Fullscreen`);
  for (const control of shown) {
    assertInside(g[control], g.picture, `${label}: ${control} on the picture`);
    if (control === 'play') assert.equal(g.playLines, 1, `${label}: the play button's text on one line`);
  }
  return g;
}

// --- the studio

// An RGB PNG of `width` × `height` from a function of x and y to [r, g, b]: a picture a visitor
// would drop, with colours the show's palette does not hold.
// PNG's CRC-32 of a chunk, here because Debian 12's Node.js (18) has no zlib.crc32.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}
function rgbPng(width, height, colour) {
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) rows.set(colour(x, y), y * (width * 3 + 1) + 1 + x * 3);
  }
  const chunk = (type, body) => {
    const out = Buffer.alloc(12 + body.length);
    out.writeUInt32BE(body.length, 0);
    out.write(type, 4, 'latin1');
    body.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// The studio page, ready, with its first build played; a context of its own, which keeps the
// browser's storage across a reload.
async function openStudio(browser) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('close', () => context.close().catch(() => {}));
  await page.goto(`${baseUrl}/studio.html`);
  await page.evaluate(() => studio.ready);
  await settled(page);
  return { page, errors, context };
}

const settled = (page) => page.evaluate(() => studio.settled());

// What a click on a download button saves, as bytes, with the file name it suggests.
async function downloaded(page, button) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  const file = await download.path();
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(file) };
}

// The project .zip unpacked by Python's zipfile (a reader that is not the studio's), built by
// showtool: its standard error and the show.
function showtoolBuildOfZip(zip, dir) {
  fs.writeFileSync(path.join(dir, 'project.zip'), zip);
  execFileSync('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])',
    path.join(dir, 'project.zip'), path.join(dir, 'unpacked')]);
  const [folder] = fs.readdirSync(path.join(dir, 'unpacked'));
  const result = spawnSync(env('SHOWTOOL'), ['build', path.join(dir, 'unpacked', folder), '-o', path.join(dir, 'built.exe')],
    { encoding: 'utf8' });
  return { status: result.status, stderr: result.stderr, folder: path.join(dir, 'unpacked', folder) + '/',
    show: result.status === 0 ? fs.readFileSync(path.join(dir, 'built.exe')) : null };
}

const CASES = {

  // A show made in the studio as a visitor makes one: a new project from an example, a picture
  // of their own dropped (mapped onto the palette), a range of colours made a gradient and
  // cycled, text typed into the script. The show downloaded is the one showtool builds from the
  // project downloaded, byte for byte; it passes check and plays under the 8086 core with the
  // native core's trace.
  async 'studio-makes-a-show'(browser) {
    const { page, errors } = await openStudio(browser);
    await page.selectOption('#example', 'straight');
    await page.click('#new');
    await page.waitForFunction(() => studio.name === 'straight');
    await settled(page);
    await page.setInputFiles('#picture-file', { name: 'sky.png', mimeType: 'image/png',
      buffer: rgbPng(320, 200, (x, y) => [(x * 255) / 319, (y * 255) / 199, 128]) });
    await page.waitForFunction(() => studio.builds >= 3);
    await settled(page);
    await page.click('#tab-palette');
    await page.click('#palette button[data-index="200"]');
    await page.click('#palette button[data-index="215"]', { modifiers: ['Shift'] });
    const before = await page.evaluate(() => studio.builds);
    await page.click('#gradient');
    await page.waitForFunction((n) => studio.builds > n, before);
    await settled(page);
    await page.click('#cycle');
    await settled(page);
    // A path drawn with the pointer, left to right and down, over the picture.
    await page.click('#tab-picture');
    const box = await page.$eval('#path-layer', (c) => { const r = c.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; });
    const point = (x, y) => [box[0] + (x / 320) * box[2], box[1] + (y / 200) * box[3]];
    await page.mouse.move(...point(40, 60));
    await page.mouse.down();
    for (let x = 40; x <= 280; x += 8) await page.mouse.move(...point(x, 60 + (x - 40) / 4));
    await page.mouse.up();
    await settled(page);
    const toml = await page.evaluate(() => new TextDecoder().decode(studio.files.get('show.toml')));
    const columns = [...toml.match(/^path = \[([^\]]|\][^\n])*\n\]/m)[0].matchAll(/\[(\d+), (\d+)\]/g)];
    assert.equal(columns.length, 241, 'a column a pixel from x 40 to 280');
    assert.deepEqual([Number(columns[0][1]), Number(columns.at(-1)[1])], [40, 280]);
    // A font dropped: rendered by the browser into the project's font.png and glyph table.
    await page.click('#tab-font');
    await page.fill('#font-first', '200');
    await page.fill('#font-last', '215');
    await page.fill('#font-outline', '0');
    const sheet = await page.evaluate(() => Array.from(studio.files.get('font.png')));
    await page.setInputFiles('#font-file', '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf');
    await page.waitForFunction((n) => studio.files.get('font.png').length !== n, sheet.length);
    await settled(page);
    assert.match(await page.textContent('#status'), /^rendered 95 glyphs of DejaVuSans-Bold\.ttf at \d+ pixels into font\.png$/);
    // The end screen typed as text.
    await page.click('#tab-end');
    await page.click('#end');
    await page.keyboard.type('\n\n            THE END\n\n    Made in a browser.');
    await settled(page);
    assert.match(await page.evaluate(() => new TextDecoder().decode(studio.files.get('show.toml'))),
      /^end_screen = "endscreen\.txt"$/m);
    await page.click('#tab-script');
    await page.click('#script');
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' Made in the studio. ');
    await settled(page);
    const script = await page.$eval('#script', (a) => a.value);
    assert.ok(script.startsWith('{cycle 200 216 2}'), `the cycle at the script's start: ${script.slice(0, 40)}`);
    assert.ok(script.includes('Made in the studio.'), 'the text typed');
    assert.deepEqual(await page.evaluate(() => studio.build.messages.filter((m) => m.error).map((m) => m.line)), []);

    const show = await downloaded(page, '#download-show');
    assert.equal(show.name, 'STRAIGHT.EXE');
    const project = await downloaded(page, '#download-project');
    assert.equal(project.name, 'straight.zip');
    withScratch((dir) => {
      const built = showtoolBuildOfZip(project.bytes, dir);
      assert.equal(built.status, 0, `showtool build of the project: ${built.stderr}`);
      assert.ok(built.show.equals(show.bytes), `the studio's show (${show.bytes.length} bytes) is showtool's (${built.show.length})`);
      assert.match(fs.readFileSync(path.join(built.folder, 'script.txt'), 'utf8'), /Made in the studio\./);
      fs.writeFileSync(path.join(dir, 'STRAIGHT.EXE'), show.bytes);
      assert.equal(showtoolCheck(show.bytes, 'STRAIGHT.EXE'), 'STRAIGHT.EXE: ok\n');
      const trace = (core) => {
        execFileSync(env('SHOWPLAYER'), ['--headless', '--cpu', core, '--frames', '1200', '--trace',
          path.join(dir, `${core}.trace`), path.join(dir, 'STRAIGHT.EXE')], { stdio: 'ignore' });
        return fs.readFileSync(path.join(dir, `${core}.trace`), 'utf8');
      };
      assert.equal(trace('8086'), trace('native'), 'the 8086 core plays the show as the native core does');
    });
    assert.deepEqual(errors, []);
  },

  // A show opened in the studio is taken apart as showtool extract does: its build is the show,
  // byte for byte, and the files are extract's. The preview pauses, steps a frame at a time,
  // seeks a second on, and starts again.
  async 'studio-open-and-preview'(browser) {
    const { page, errors } = await openStudio(browser);
    const original = fs.readFileSync(path.join(CONFORMANCE_DIR, 'palette-cycles.exe'));
    await page.setInputFiles('#open-file', path.join(CONFORMANCE_DIR, 'palette-cycles.exe'));
    await page.waitForFunction(() => studio.name === 'palette-cycles');
    await settled(page);
    assert.equal(await page.evaluate(() => studio.build.ok), true);
    const built = Buffer.from(await page.evaluate(() => Array.from(studio.good)));
    assert.ok(built.equals(original), 'the build of the opened show is the show');
    const names = await page.evaluate(() => [...studio.files.keys()].sort());
    const toml = await page.evaluate(() => new TextDecoder().decode(studio.files.get('show.toml')));
    withScratch((dir) => {
      execFileSync(env('SHOWTOOL'), ['extract', path.join(CONFORMANCE_DIR, 'palette-cycles.exe'), path.join(dir, 'p')]);
      assert.deepEqual(names, fs.readdirSync(path.join(dir, 'p')).sort(), "extract's files");
      assert.equal(toml, fs.readFileSync(path.join(dir, 'p', 'show.toml'), 'utf8'));
    });

    const frame = () => page.evaluate(() => studio.frame());
    await page.waitForFunction(() => studio.frame() > 20);
    await page.click('#play');  // pause
    await page.waitForTimeout(100);
    const held = await frame();
    await page.waitForTimeout(300);
    assert.equal(await frame(), held, 'paused');
    await page.click('#step');
    await page.waitForFunction((f) => studio.frame() === f + 1, held);
    await page.click('#step');
    await page.waitForFunction((f) => studio.frame() === f + 2, held);
    await page.click('#forward');
    await page.waitForFunction((f) => studio.frame() === f + 72, held);
    await page.waitForTimeout(200);
    assert.equal(await frame(), held + 72, 'a seek keeps the pause');
    await page.click('#play');  // on
    await page.waitForFunction((f) => studio.frame() > f + 80, held);
    await page.click('#restart');
    await page.waitForFunction(() => studio.frame() < 60);
    assert.deepEqual(errors, []);
  },

  // A mistake typed into the script is underlined at its place, with showtool's words, and the
  // last good build plays on; undo takes it back; a reload keeps the project as it was left.
  async 'studio-errors-and-reload'(browser) {
    const { page, errors, context } = await openStudio(browser);
    await page.click('#tab-script');
    await page.click('#script');
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('Oops {bogus} ');
    await settled(page);
    const error = await page.evaluate(() => studio.build.messages.find((m) => m.error));
    assert.ok(error, 'the build failed');
    // The show of the last text typed that built stays and plays on.
    const good = await page.evaluate(() => Array.from(studio.good));
    assert.equal(await page.evaluate(() => studio.build.ok), false);
    assert.equal(error.file, 'script.txt');
    assert.equal(error.lineNumber, 1);
    assert.equal(error.column, 7);
    assert.equal(await page.$$eval('#script-layer .error', (es) => es.map((e) => e.textContent).join('')), '{bogus}',
      'the command is underlined, brace to brace');
    assert.equal(await page.$eval('#problems li.error', (e) => e.textContent), error.line);
    // showtool says the same of the same project.
    const project = await page.evaluate(async () => Array.from(await studio.projectZip()));
    withScratch((dir) => {
      const built = showtoolBuildOfZip(Buffer.from(project), dir);
      assert.equal(built.status, 3);
      assert.ok(built.stderr.includes(built.folder + error.line), `showtool says "${error.line}":\n${built.stderr}`);
    });
    const frame = await page.evaluate(() => Number(document.getElementById('frame').value));
    await page.waitForTimeout(300);
    assert.deepEqual(await page.evaluate(() => Array.from(studio.good)), good, 'the last good build is kept');
    assert.ok(await page.evaluate((f) => Number(document.getElementById('frame').value) > f, frame), 'it plays on');

    await page.click('#undo');
    await settled(page);
    assert.ok(!(await page.$eval('#script', (a) => a.value)).includes('{bogus}'), 'undo takes the text back');
    assert.equal(await page.evaluate(() => studio.build.ok), true);
    await page.click('#redo');
    await settled(page);
    assert.ok((await page.$eval('#script', (a) => a.value)).startsWith('Oops {bogus} '), 'redo brings it again');

    await page.waitForTimeout(600);  // the storage is written a moment after an edit
    await page.reload();
    await page.evaluate(() => studio.ready);
    await settled(page);
    assert.ok((await page.$eval('#script', (a) => a.value)).startsWith('Oops {bogus} '), 'the reload keeps the project');
    // Offline, once loaded: the studio opens from the files its service worker kept.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await context.setOffline(true);
    await page.reload();
    await page.evaluate(() => studio.ready);
    await settled(page);
    assert.ok((await page.$eval('#script', (a) => a.value)).startsWith('Oops {bogus} '), 'offline, the project is there');
    assert.equal(await page.evaluate(() => studio.build.messages.find((m) => m.error).line), error.line,
      'and the engine builds it, offline too');
    assert.deepEqual(errors, []);
  },
  // The page opens on the built-in show's start screen with its play button, and says nothing
  // on the console; the page's player loads only the page's files.
  async 'page-loads'(browser) {
    const { page, errors } = await open(browser);
    assert.equal(await state(page), 'ready');
    assert.ok(await page.isVisible('#player .play'));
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
    // The built-in show under its own name, and with no frame limit given, the native player's.
    const builtin = await page.evaluate(() => showplayer.run({ frames: 50, keys: 'pre:esc' }));
    assert.equal(builtin, nativeTrace(null, 'pre:esc', 50), 'the built-in show');
    const whole = await page.evaluate(() => showplayer.run());
    assert.equal(whole, nativeTrace(null), 'the built-in show to the default frame limit');
    const wrongKeys = await page.evaluate(() => showplayer.run({ keys: '5:nokey' }).catch((e) => e.status));
    assert.equal(wrongKeys, 2);
    assert.deepEqual(errors, []);
  },

  // A real-time play: Esc after some frames ends the show, and the page shows the final text
  // screen with the exit text and a button to play again.
  async 'real-time-esc'(browser) {
    const { page, errors } = await open(browser);
    await page.click('#player .play');
    await waitForMode13(page);
    assert.equal(await state(page), 'playing');
    await page.keyboard.press('KeyA');  // ignored by the show, as on DOS
    await page.waitForTimeout(300);
    assert.equal(await state(page), 'playing');
    // A headless run while the play waits for its next animation frame: its own trace, and the
    // play goes on.
    const during = await page.evaluate(() => showplayer.run({ frames: 30, keys: 'pre:esc' }));
    assert.equal(during, nativeTrace(null, 'pre:esc', 30));
    const before = await page.evaluate(() => showplayer.frame().number);
    await page.waitForFunction((n) => showplayer.frame().number > n + 10, before);
    assert.equal(await state(page), 'playing');
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    const frame = await page.evaluate(() => { const f = showplayer.frame(); return [f.width, f.height]; });
    assert.deepEqual(frame, [720, 400], 'the final text screen');
    assert.ok(await page.isVisible('#player .play'));
    assert.equal(await page.textContent('#player .play'), '▶\uFE0E Play again');
    assert.equal(await page.textContent('#exit-text'), nativeExitText(null));
    // Played again, the on-screen Esc button ends it too.
    await page.click('#player .play');
    await waitForMode13(page);
    await page.click('#player .esc');
    await waitForState(page, 'ended');
    assert.deepEqual(errors, []);
  },

  // A real-time play passes the frame waits of every effect: the lead-in fade, the openings and
  // closings by fade, tiles and slide. Each show ends on Esc after its opening with the final
  // text screen and the native exit text; the play's trace, with the keys that reached the show,
  // is the native one.
  async 'real-time-effects'(browser) {
    for (const name of ['fades-inout', 'tiles-inout', 'slides-updown']) {
      const { page, errors } = await open(browser, `?show=shows/${name}.exe`);
      await page.evaluate(() => { window.played = showplayer.play({ record: true }); });
      await page.waitForFunction(() => showplayer.frame().number > 250, null, { timeout: 30000 });
      assert.equal(await state(page), 'playing', `${name}: playing`);
      await page.keyboard.press('Escape');
      await waitForState(page, 'ended');
      const frame = await page.evaluate(() => { const f = showplayer.frame(); return [f.width, f.height]; });
      assert.deepEqual(frame, [720, 400], `${name}: the final text screen`);
      assert.equal(await page.textContent('#exit-text'),
        nativeExitText(fs.readFileSync(path.join(CONFORMANCE_DIR, `${name}.exe`))), `${name}: the exit text`);
      const played = await page.evaluate(() => window.played);
      assert.match(played.keys, /^\d+:(esc|\+esc(,\d+:-esc)?)$/, `${name}: the keys, ${played.keys}`);
      assert.equal(played.trace, nativeTrace(name, played.keys), `${name}: the trace of the play`);
      assert.deepEqual(errors, [], `${name}: errors`);
      await page.close();
    }
  },

  // The canvas holds the composed frame scaled by the project's scaler into its backing store,
  // exactly, at three sizes and at devicePixelRatio 1 and 2: the start screen, a frame of the
  // show, in fullscreen, the final text screen, and after a resize.
  async 'canvas-pixels'(browser) {
    for (const ratio of [1, 2]) {
      const { page, errors } = await open(browser, '', { deviceScaleFactor: ratio, viewport: { width: 900, height: 800 } });
      const sizes = new Set();
      const check = async (label) => {
        const shot = await checkCanvasIsTheScaledFrame(page, `ratio ${ratio}, ${label}`);
        sizes.add(`${shot.width}x${shot.height}`);
      };
      await check('start screen');
      await page.click('#player .play');
      await waitForMode13(page);
      await page.waitForTimeout(400);
      await check('playing');
      // Fullscreen from the button, the largest 4:3 that fits; a double-click leaves it.
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'player');
      await page.waitForTimeout(200);
      await check('fullscreen');
      await page.dblclick('#player canvas');
      await page.waitForFunction(() => !document.fullscreenElement);
      await page.keyboard.press('NumpadAdd');
      await waitForState(page, 'ended');
      await check('final text screen');
      await page.setViewportSize({ width: 611, height: 700 });  // a width that is no multiple
      await page.waitForTimeout(300);
      await check('resized');
      assert.ok(sizes.size >= 3, `ratio ${ratio}: three sizes at least, not ${[...sizes]}`);
      assert.deepEqual(errors, []);
      await page.close();
    }
  },

  // A malformed show dropped onto the page is not played: its problems, one per line as showtool
  // check words them, are said over the picture, which is cleared of the show before; a good one
  // plays, also when dropped during a play.
  async 'drop-malformed'(browser) {
    const { page } = await open(browser);
    const refused = fs.readFileSync(path.join(CONFORMANCE_DIR, 'spine-refused.exe'));
    const shows = [
      ['spine-refused.exe', refused],
      ['cut-short.exe', refused.subarray(0, 300)],
      ['notes.txt', Buffer.from('not a show\n')],
    ];
    for (const [name, bytes] of shows) {
      await drop(page, name, bytes);
      await waitForState(page, 'refused');
      const expected = showtoolCheck(bytes, name);
      assert.ok(expected.split('\n').length >= 2, `${name}: showtool check finds a problem`);
      assert.equal(await message(page), expected, `${name}: the problems`);
      assert.equal(await page.textContent('#show-name'), `${name} (refused)`);
      const g = await geometry(page);
      assertInside(g.message, g.picture, `${name}: the problems over the picture`);
      assert.ok(await canvasIsBlack(page), `${name}: the picture before is cleared`);
      assert.equal(await page.getAttribute('#player [role=alert]', 'role'), 'alert');
    }
    // A good show dropped after them plays.
    await drop(page, 'slides-updown.exe', fs.readFileSync(path.join(CONFORMANCE_DIR, 'slides-updown.exe')));
    await waitForState(page, 'playing');
    assert.equal(await message(page), null);
    // One dropped while it plays stops it (the run ends by a throw after a resumed wait) and
    // plays in its place.
    await page.waitForFunction(() => showplayer.frame().number > 20);
    await drop(page, 'tiles-inout.exe', fs.readFileSync(path.join(CONFORMANCE_DIR, 'tiles-inout.exe')));
    await page.waitForFunction(() => document.getElementById('show-name').textContent === 'tiles-inout.exe');
    await waitForState(page, 'playing');
    await page.waitForFunction(() => showplayer.frame().number > 170, null, { timeout: 30000 });
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    assert.equal(await page.textContent('#exit-text'),
      nativeExitText(fs.readFileSync(path.join(CONFORMANCE_DIR, 'tiles-inout.exe'))));
  },

  // ?show=URL loads a show beside the page; it plays from the play button. One that cannot be
  // loaded says why over the picture, under its name: missing, on a site that does not allow
  // other sites to load it, on a site out of reach.
  async 'show-parameter'(browser) {
    const { page, errors } = await open(browser, '?show=shows/scroller-curve.exe');
    assert.equal(await state(page), 'ready');
    assert.equal(await page.textContent('#show-name'), 'scroller-curve.exe');
    await page.click('#player .play');
    await waitForMode13(page);
    await page.keyboard.press('NumpadSubtract');
    await waitForState(page, 'ended');
    assert.equal(await page.textContent('#exit-text'),
      nativeExitText(fs.readFileSync(path.join(CONFORMANCE_DIR, 'scroller-curve.exe'))));
    assert.deepEqual(errors, []);
    const port = new URL(baseUrl).port;
    const cases = [
      ['shows/none.exe', 'none.exe', /^shows\/none\.exe: cannot load: HTTP 404 Not Found\n$/],
      [`http://localhost:${port}/shows/tiles-inout.exe`, 'tiles-inout.exe',
        new RegExp(`: cannot load: http://localhost:${port} does not allow other sites to load its files`)],
      ['http://127.0.0.1:9/intro.exe', 'intro.exe', /: cannot load: http:\/\/127\.0\.0\.1:9 cannot be reached\n$/],
    ];
    for (const [url, name, problem] of cases) {
      const failed = await open(browser, `?show=${encodeURIComponent(url)}`);
      assert.equal(await state(failed.page), 'failed', url);
      assert.equal(await failed.page.textContent('#show-name'), name, `${url}: the name`);
      assert.match(await message(failed.page), problem, url);
      const g = await geometry(failed.page);
      assertInside(g.message, g.picture, `${url}: the reason over the picture`);
      assert.ok(await canvasIsBlack(failed.page), `${url}: a black picture`);
      await failed.page.close();
    }
  },

  // What fails is said over the picture, and Try again tries again: the engine that cannot be
  // loaded, and a fault inside the engine during a play (after which a new engine plays).
  async 'failures'(browser) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.route('**/showplayer.wasm', (route) => route.fulfill({ status: 404, body: '' }));
    await page.goto(`${baseUrl}/`);
    await waitForState(page, 'failed');
    assert.match(await message(page), /^http:\/\/127\.0\.0\.1:\d+\/showplayer\.wasm: HTTP 404 Not Found\n$/);
    assert.equal(await page.$eval('#player', (p) => p.parts.message.querySelector('strong').textContent),
      'The player cannot start:');
    assert.equal(await page.textContent('#player .play'), '▶\uFE0E Try again');
    await page.unroute('**/showplayer.wasm');
    await page.click('#player .play');
    await waitForMode13(page);
    assert.equal(await state(page), 'playing');
    // A fault inside the play, as a trap: it leaves the engine through the frame it was in.
    await page.$eval('#player', (p) => {
      const present = p.player.present;
      p.player.present = () => {
        p.player.present = present;
        throw new WebAssembly.RuntimeError('unreachable');
      };
    });
    await waitForState(page, 'failed');
    assert.equal(await page.$eval('#player', (p) => p.parts.message.querySelector('strong').textContent),
      'The show stopped with a fault:');
    assert.match(await message(page), /unreachable/);
    assert.ok(await canvasIsBlack(page));
    await page.click('#player .play');
    await waitForMode13(page);
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    await context.close();
  },

  // At every window size from a phone to 4K the whole picture and its controls are in view, at
  // 4:3 and as large as fits; pressing Play, playing, the end and Play again scroll nothing, also
  // after fullscreen. While the engine loads the player says so, at 4:3.
  async 'layout'(browser) {
    const sizes = [
      ['laptop 1280 × 800', { viewport: { width: 1280, height: 800 } }],
      ['laptop 1366 × 768', { viewport: { width: 1366, height: 768 } }],
      ['laptop 1536 × 864', { viewport: { width: 1536, height: 864 } }],
      ['desktop 1920 × 1080', { viewport: { width: 1920, height: 1080 } }],
      ['4K 3840 × 2160', { viewport: { width: 3840, height: 2160 } }],
      ['tall window 800 × 1200', { viewport: { width: 800, height: 1200 } }],
      ['phone portrait 390 × 844', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
      ['phone landscape 844 × 390', { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
      ['small phone 320 × 568', { viewport: { width: 320, height: 568 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
    ];
    for (const [label, options] of sizes) {
      const { page, errors } = await open(browser, '', options);
      await checkFits(page, `${label}, ready`, ['play']);
      await page.click('#player .play');
      await waitForMode13(page);
      await checkFits(page, `${label}, playing`, ['esc']);
      await page.click('#player .esc');
      await waitForState(page, 'ended');
      await checkFits(page, `${label}, ended`, ['play']);
      if (!options.isMobile) {
        await page.click('#fullscreen');
        await page.waitForFunction(() => document.fullscreenElement);
        await page.waitForTimeout(100);
        await page.dblclick('#player canvas');
        await page.waitForFunction(() => !document.fullscreenElement);
      }
      await page.click('#player .play');
      await waitForMode13(page);
      await checkFits(page, `${label}, played again`, ['esc']);
      assert.deepEqual(errors, [], label);
      await page.close();
    }
    // Loading, on a slow line: the player says so on a black 4:3 picture.
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true });
    const page = await context.newPage();
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    await page.route('**/showplayer.wasm', async (route) => { await released; await route.continue(); });
    await page.goto(`${baseUrl}/`);
    await waitForState(page, 'loading');
    await page.waitForTimeout(200);
    const g = await geometry(page);
    assertInside(g.loading, g.picture, 'loading: the sign');
    assert.equal(g.canvas[1], Math.floor((g.canvas[0] * 3) / 4), 'loading: the canvas is 4:3');
    assert.ok(Math.abs(g.picture.width * 3 - g.picture.height * 4) < 4, `loading: the picture is 4:3, not ${g.picture.width} × ${g.picture.height}`);
    release();
    await waitForState(page, 'ready');
    await context.close();
  },

  // The keyboard reaches everything, in order: Open a show… (which opens the file chooser),
  // Fullscreen, Play. The picture takes the focus when the show plays, shows that it has it, and
  // lets it go with Tab; the show keeps playing. Screen readers hear what happens, the picture
  // has a name, and the Play button is called Play. After the show has ended, fullscreen no
  // longer keeps Esc.
  async 'keyboard'(browser) {
    const { page, errors } = await open(browser);
    // Which element has the focus, inside the player too.
    const focused = () => page.evaluate(() => {
      const a = document.activeElement;
      if (a && a.shadowRoot && a.shadowRoot.activeElement) return `${a.id} ${a.shadowRoot.activeElement.className}`;
      return a ? a.id || a.tagName.toLowerCase() : null;
    });
    // Playwright takes the file chooser only once told to, which takes a moment.
    const chooser = new Promise((resolve) => page.once('filechooser', resolve));
    await page.waitForTimeout(200);
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'open');
    await page.keyboard.press('Enter');
    await chooser;
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'fullscreen');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'player play');
    assert.equal(await page.getByRole('button', { name: 'Play', exact: true }).count(), 1, 'the Play button is called Play');
    assert.equal(await page.getByRole('img', { name: 'The picture of the built-in show' }).count(), 1, 'the picture has a name');
    await page.keyboard.press('Enter');
    await waitForMode13(page);
    assert.equal(await focused(), 'player');
    assert.match(await page.textContent('#player [role=status]'), /^Playing the built-in show\./);
    const outline = () => page.$eval('#player', (p) => getComputedStyle(p.parts.picture).outlineStyle);
    assert.notEqual(await outline(), 'none', 'the focused picture shows it');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'player esc');
    await page.keyboard.press('Tab');
    assert.notEqual((await focused()).split(' ')[0], 'player', 'Tab leaves the picture');
    assert.equal(await state(page), 'playing');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'player');
    // A key goes to the show only from the focused picture; Enter on the Esc button presses the
    // button, which ends the show. The focus goes to Play again.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await waitForState(page, 'ended');
    assert.equal(await focused(), 'player play');
    assert.match(await page.textContent('#player [role=status]'), /^the built-in show has ended\. It printed: Thanks for watching!/);
    assert.deepEqual(errors, []);
    await page.close();

    // Fullscreen keeps Esc for the show while it plays, and lets it go at its end.
    const context = await browser.newContext();
    const locked = await context.newPage();
    await locked.addInitScript(() => {
      window.keyboardLocks = [];
      navigator.keyboard.lock = async (keys) => { window.keyboardLocks.push(['lock', ...keys]); };
      navigator.keyboard.unlock = () => { window.keyboardLocks.push(['unlock']); };
    });
    await locked.goto(`${baseUrl}/`);
    await waitForState(locked, 'ready');
    await locked.click('#fullscreen');
    await locked.waitForFunction(() => document.fullscreenElement);
    await locked.keyboard.press('Tab');  // to the Play button, from the fullscreen button's click
    await locked.click('#player .play');
    await waitForMode13(locked);
    assert.deepEqual(await locked.evaluate(() => window.keyboardLocks), [['lock', 'Escape']]);
    await locked.keyboard.press('Escape');
    await waitForState(locked, 'ended');
    assert.deepEqual(await locked.evaluate(() => window.keyboardLocks), [['lock', 'Escape'], ['unlock']]);
    assert.ok(await locked.evaluate(() => document.fullscreenElement !== null), 'still fullscreen');
    await context.close();
  },

  // <show-player> on anyone's page: twenty on one page load only what is played; each has its
  // own Play button, the keys go to the focused one only, and two play at once, independently,
  // each giving the native trace for the keys it was given.
  async 'embedded-players'(browser) {
    const names = conformanceCases().filter((c) => c.status === 0).map((c) => `${c.name}.exe`);
    const shows = Array.from({ length: 20 }, (_, i) => names[i % names.length]);
    const context = await browser.newContext({ viewport: { width: 1024, height: 900 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    const loaded = [];
    page.on('request', (request) => loaded.push(new URL(request.url()).pathname));
    await page.goto(`${baseUrl}/players.html?shows=${shows.join(',')}`);
    await page.waitForFunction(() => document.querySelectorAll('show-player[data-state=idle]').length === 20);
    await page.waitForTimeout(500);
    assert.deepEqual(loaded.sort(), ['/players.html', '/player.js', '/show-player.js'].sort(), 'before Play');
    assert.equal(await page.getByRole('button', { name: 'Play', exact: true }).count(), 20);
    assert.equal(await page.textContent('#p3 .title'), shows[3]);

    const a = 'scroller-straight';
    const b = 'palette-cycles';
    const ia = shows.indexOf(`${a}.exe`);
    const ib = shows.indexOf(`${b}.exe`);
    loaded.length = 0;
    const play = (i) => page.evaluate((i) => {
      window.played = window.played || {};
      window.played[i] = document.getElementById(`p${i}`).play({ record: true });
    }, i);
    await play(ia);
    await waitForState(page, 'playing', `#p${ia}`);
    await play(ib);
    await waitForState(page, 'playing', `#p${ib}`);
    assert.deepEqual(loaded.sort(), [`/shows/${a}.exe`, `/shows/${b}.exe`, '/showplayer.js', '/showplayer.wasm'].sort(),
      'what playing two loads');
    const frameOf = (i) => page.$eval(`#p${i}`, (p) => p.player.frame().number);
    await page.waitForFunction((i) => document.getElementById(`p${i}`).player.frame().number > 200, ia);
    // Keys to the focused player only: b ignores the letter it is given, a the Esc it is not. A
    // key held when the focus leaves is let go there, and its release goes nowhere else.
    await page.focus(`#p${ib}`);
    await page.keyboard.press('KeyQ');
    await page.keyboard.down('ShiftLeft');
    await page.focus(`#p${ia}`);
    await page.keyboard.up('ShiftLeft');
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended', `#p${ia}`);
    assert.equal(await state(page, `#p${ib}`), 'playing', 'the other player plays on');
    const before = await frameOf(ib);
    await page.waitForFunction(({ i, n }) => document.getElementById(`p${i}`).player.frame().number > n + 20, { i: ib, n: before });
    await page.click(`#p${ib} .esc`);
    await waitForState(page, 'ended', `#p${ib}`);
    const played = await page.evaluate(() => Promise.all(Object.entries(window.played).map(async ([i, p]) => [i, await p])));
    for (const [i, result] of played) {
      const name = shows[i].slice(0, -4);
      assert.equal(result.status, 'ended', name);
      const key = (k) => `\\d+:(${k}|\\+${k}(,\\d+:-${k})?)`;
      assert.match(result.keys, new RegExp(name === b ? `^${key('q')},\\d+:(lshift|\\+lshift,\\d+:-lshift),${key('esc')}$` : `^${key('esc')}$`),
        `${name}: the keys, ${result.keys}`);
      assert.equal(result.trace, nativeTrace(name, result.keys), `${name}: the trace`);
    }
    // The players that were not played stay as they were.
    assert.equal(await page.locator('show-player[data-state=idle]').count(), 18);
    assert.deepEqual(errors, []);
    await context.close();
  },

  // ./run web's server: gzipped copies to browsers that take them, cache headers and answers of
  // "not modified", and a clear word when the port is taken. ./run web --site's folder: written
  // whole, again over itself, never over a folder of other files; any static server serves it
  // and the page plays from it.
  async 'serving'(browser) {
    const script = env('SITE_SCRIPT');
    const server = spawn('python3', [script, 'serve', WEB_DIR, '--port', '0', '--quiet']);
    try {
      const announced = await new Promise((resolve, reject) => {
        server.stdout.on('data', (data) => resolve(String(data)));
        server.on('exit', (code) => reject(new Error(`site.py serve ended with ${code}`)));
      });
      const port = Number(announced.match(/http:\/\/127\.0\.0\.1:(\d+)\//)[1]);
      const get = (file, headers = {}) => new Promise((resolve, reject) => {
        http.get({ host: '127.0.0.1', port, path: file, headers }, (response) => {
          const chunks = [];
          response.on('data', (c) => chunks.push(c));
          response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
        }).on('error', reject);
      });
      for (const file of ['showplayer.wasm', 'showplayer.js', 'player.js', 'index.html']) {
        const original = fs.readFileSync(path.join(WEB_DIR, file));
        const zipped = await get(`/${file}`, { 'Accept-Encoding': 'gzip, deflate' });
        assert.equal(zipped.headers['content-encoding'], 'gzip', file);
        assert.ok(zipped.body.length < original.length, `${file}: smaller gzipped`);
        assert.deepEqual(zlib.gunzipSync(zipped.body), original, `${file}: gzipped`);
        assert.equal(zipped.headers['cache-control'], 'no-cache', file);
        assert.ok(zipped.headers['last-modified'], file);
        const plain = await get(`/${file}`);
        assert.equal(plain.headers['content-encoding'], undefined, file);
        assert.deepEqual(plain.body, original, `${file}: as it is`);
        const again = await get(`/${file}`, { 'If-None-Match': plain.headers.etag });
        assert.equal(again.status, 304, `${file}: not modified`);
      }
      assert.equal((await get('/showplayer.wasm')).headers['content-type'], 'application/wasm');
      assert.deepEqual((await get('/', { 'Accept-Encoding': 'gzip' })).headers['content-encoding'], 'gzip', 'the folder\'s page');
      const taken = spawnSync('python3', [script, 'serve', WEB_DIR, '--port', String(port)], { encoding: 'utf8' });
      assert.equal(taken.status, 1);
      assert.equal(taken.stderr, `site.py: port ${port} of 127.0.0.1 is taken by another program; choose another ` +
        'with --port N (0 takes any free one)\n');
    } finally {
      server.kill();
    }

    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'showplayer-site-'));
    const site = path.join(dir, 'site');
    let plain;
    try {
      const write = () => spawnSync('python3', [script, 'write', WEB_DIR, site], { encoding: 'utf8' });
      for (const time of ['new', 'again']) {
        const written = write();
        assert.equal(written.status, 0, `${time}: ${written.stderr}`);
        const files = fs.readdirSync(site).sort();
        assert.deepEqual(files, ['index.html', 'page.js', 'player.js', 'show-player.js', 'showplayer.js', 'showplayer.wasm',
          'studio.html', 'studio.js', 'studio-files.js', 'studio-offline.js']
          .flatMap((f) => [f, `${f}.gz`]).concat(['demo', 'tiles', 'slides', 'straight'].map((e) => `example-${e}.zip`))
          .sort(), time);
        assert.deepEqual(fs.readdirSync(dir), ['site'], `${time}: nothing left beside it`);
      }
      fs.writeFileSync(path.join(site, 'notes.txt'), 'mine\n');
      const refused = write();
      assert.equal(refused.status, 1);
      assert.match(refused.stderr, /site holds notes\.txt, which is no file of the site; .*\(nothing was written\)/);
      fs.rmSync(path.join(site, 'notes.txt'));
      for (const show of ['scroller-curve.exe']) fs.copyFileSync(path.join(CONFORMANCE_DIR, show), path.join(dir, show));
      // Python's plain static server for the folder: no gzip, no headers of ours.
      plain = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', dir, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
      const port = await new Promise((resolve) => {
        plain.stdout.on('data', (data) => {
          const m = String(data).match(/port (\d+)/);
          if (m) resolve(Number(m[1]));
        });
      });
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(`http://127.0.0.1:${port}/site/index.html?show=../scroller-curve.exe`);
      await waitForState(page, 'ready');
      await page.click('#player .play');
      await page.waitForFunction(() => showplayer.frame().width === 320, null, { timeout: 30000 });
      await page.keyboard.press('Escape');
      await waitForState(page, 'ended');
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      if (plain) plain.kill();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },
};

let baseUrl;

// --- what playing costs: Chromium playing the built-in show on the page's player beside the
// native window, on one virtual X display.

// A virtual X display of its own (Xvfb), as the window's benchmark has it.
async function startXvfb(width, height) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    xvfb.stdio[3].on('data', (data) => resolve(`:${String(data).trim()}`));
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  return { xvfb, display };
}

const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// The processes under `root` (by their parents), with `root` itself.
function processTree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch (e) {
      // gone meanwhile
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; ++i) tree.push(...(children.get(tree[i]) || []));
  return tree;
}

// CPU seconds (user and system) of processes, by the kind Chromium gives each (--type=...).
function cpuSeconds(pids) {
  const byKind = {};
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const kind = (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=([a-z-]+)/) || [null, 'browser'])[1];
      byKind[kind] = (byKind[kind] || 0) + (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS;
    } catch (e) {
      // gone meanwhile
    }
  }
  return byKind;
}

// Proportional set size of processes, in MB (each shared page counted once over all of them).
function pssMegabytes(pids) {
  let kb = 0;
  for (const pid of pids) {
    try {
      kb += Number(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]);
    } catch (e) {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

const sum = (values) => Object.values(values).reduce((a, b) => a + b, 0);

// The share of a core that `pids` (and the X server) spend over `seconds`, per kind.
async function measureCpu(pids, xvfb, seconds, during = async () => {}) {
  const before = cpuSeconds(pids);
  const serverBefore = sum(cpuSeconds([xvfb.pid]));
  const start = process.hrtime.bigint();
  await during();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const wall = Number(process.hrtime.bigint() - start) / 1e9;
  const after = cpuSeconds(pids);
  const share = {};
  for (const kind of Object.keys(after)) share[kind] = (after[kind] - (before[kind] || 0)) / wall;
  return { share, total: sum(share), server: (sum(cpuSeconds([xvfb.pid])) - serverBefore) / wall, wall };
}

// The native window playing the built-in show (960 × 720, its default), after `settle` seconds.
async function benchWindow(x, seconds, settle) {
  const program = spawn(env('SHOWPLAYER'), ['--frames', '4000000'], {
    env: { ...process.env, DISPLAY: x.display, SDL_VIDEODRIVER: 'x11', WAYLAND_DISPLAY: '' }, stdio: 'ignore' });
  try {
    await new Promise((resolve) => setTimeout(resolve, settle * 1000));
    const cpu = await measureCpu([program.pid], x.xvfb, seconds);
    return { ...cpu, memory: pssMegabytes([program.pid]) };
  } finally {
    program.kill();
  }
}

// Chromium on the display (its own window, not headless) playing on the player of a page of
// `width` CSS pixels at `ratio` device pixels each, after `settle` seconds: its CPU, the
// pictures it drew and the display's refreshes meanwhile (a refresh is missed where the time
// from one to the next is more than half a refresh longer than the usual), its memory.
async function benchChromium(x, query, ratio, seconds, settle) {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: false,
    args: [...CHROMIUM_FLAGS, `--force-device-scale-factor=${ratio}`, '--window-position=0,0'],
    env: { ...process.env, DISPLAY: x.display },
  });
  try {
    const page = await browser.newPage({ viewport: null });
    await page.goto(`${baseUrl}/${query}`);
    const player = await page.$('#player');
    if (player) {
      await page.waitForFunction(() => document.getElementById('player').state === 'ready');
      await page.click('#player .play');
    }
    await new Promise((resolve) => setTimeout(resolve, settle * 1000));
    const counters = () => page.evaluate(() => {
      const p = document.getElementById('player');
      return {
        refreshes: refreshTimes.length, pictures: p ? p.player.stats.pictures : window.pictures,
        busy: p ? p.player.stats.busy : 0,
        frame: p ? p.player.frame().number : 0, canvas: p ? [p.parts.canvas.width, p.parts.canvas.height]
          : [document.getElementById('canvas').width, document.getElementById('canvas').height],
      };
    });
    let first;
    const pids = processTree(process.pid).filter((pid) => pid !== x.xvfb.pid);
    const cpu = await measureCpu(pids, x.xvfb, seconds, async () => { first = await counters(); });
    const last = await counters();
    const times = await page.evaluate((from) => refreshTimes.slice(from), first.refreshes);
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    const usual = [...gaps].sort((a, b) => a - b)[Math.floor(gaps.length / 2)];
    const missed = gaps.reduce((n, gap) => n + Math.max(0, Math.round(gap / usual) - 1), 0);
    const memory = await page.evaluate(() => {
      const p = document.getElementById('player');
      return { engine: p ? p.player.memoryBytes() / 1048576 : 0, heap: performance.memory.usedJSHeapSize / 1048576 };
    });
    return {
      ...cpu, canvas: last.canvas, refreshes: (last.refreshes - first.refreshes) / cpu.wall,
      pictures: (last.pictures - first.pictures) / cpu.wall, frames: (last.frame - first.frame) / cpu.wall,
      busy: (last.busy - first.busy) / Math.max(1, last.pictures - first.pictures),
      missed, refresh: 1000 / usual, memory: pssMegabytes(pids), engine: memory.engine, heap: memory.heap,
    };
  } finally {
    await browser.close();
  }
}

// The best (least CPU) of `rounds` rounds, each of the native window, then Chromium at
// devicePixelRatio 1 and 2, then Chromium's floor at both, in turns, as a busy machine slows all.
async function benchPlay(rounds = 3, seconds = 10, settle = 3) {
  const x = await startXvfb(2200, 1700);
  const load = () => os.loadavg()[0].toFixed(2);
  const loadBefore = load();
  const runs = {
    window: () => benchWindow(x, seconds, settle),
    page1: () => benchChromium(x, 'bench.html?width=960', 1, seconds, settle),
    page2: () => benchChromium(x, 'bench.html?width=960', 2, seconds, settle),
    floor1: () => benchChromium(x, 'floor.html?width=960', 1, seconds, settle),
    floor2: () => benchChromium(x, 'floor.html?width=960', 2, seconds, settle),
  };
  const best = {};
  try {
    for (let round = 0; round < rounds; ++round) {
      for (const [name, run] of Object.entries(runs)) {
        const result = await run();
        if (!best[name] || result.total < best[name].total) best[name] = result;
      }
    }
  } finally {
    x.xvfb.kill();
  }
  const pct = (v) => `${(100 * v).toFixed(1)}%`.padStart(7);
  const mb = (v) => `${v.toFixed(0)} MB`.padStart(7);
  const rate = (v) => v.toFixed(1).padStart(6);
  const lines = [
    `the built-in show playing, ${seconds} s after ${settle} s, the least CPU of ${rounds} rounds taken in turns; ` +
    `Xvfb; load average ${loadBefore} before, ${load()} after, on ${os.cpus().length} cores`,
    '                                         CPU  X server  pictures/s refreshes/s missed  show frames/s  memory',
    `  showplayer window, 960 × 720      ${pct(best.window.total)}   ${pct(best.window.server)}` +
    `                                            ${mb(best.window.memory)}`,
  ];
  for (const [name, label] of [['page1', 'page, ratio 1'], ['page2', 'page, ratio 2'],
    ['floor1', 'bare canvas, ratio 1'], ['floor2', 'bare canvas, ratio 2']]) {
    const r = best[name];
    lines.push(`  Chromium ${label.padEnd(21)}${pct(r.total)}   ${pct(r.server)}    ${rate(r.pictures)}      ${rate(r.refreshes)}` +
      `  ${String(r.missed).padStart(5)}  ${name.startsWith('page') ? rate(r.frames) : '     -'}       ${mb(r.memory)}` +
      `  (canvas ${r.canvas.join(' × ')}` + (r.engine ? `, engine ${r.engine.toFixed(0)} MB, JS heap ${r.heap.toFixed(1)} MB` : '') + ')');
  }
  for (const ratio of [1, 2]) {
    const page = best[`page${ratio}`];
    const floor = best[`floor${ratio}`];
    const kinds = Object.entries(page.share).filter(([, v]) => v >= 0.001).map(([k, v]) => `${k} ${pct(v).trim()}`);
    lines.push(`  ratio ${ratio}: ${(page.total / best.window.total).toFixed(1)} × the window's CPU (${kinds.join(', ')}); ` +
      `the bare canvas alone ${(floor.total / best.window.total).toFixed(1)} ×; the play took ${page.busy.toFixed(2)} ms of ` +
      'the page\'s thread a picture (emulation, painting, drawing)');
  }
  console.log(lines.join('\n'));
}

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

// The studio's rebuild after an edit: a letter typed into the script of each example, built and
// handed to the preview, from the edit to the build's end (the inflated PNGs kept), after a
// warm-up; the best and the median of `rounds` edits.
async function benchStudio(browser, rounds = 30) {
  const load = () => os.loadavg()[0].toFixed(2);
  const loadBefore = load();
  const { page } = await openStudio(browser);
  const rows = [];
  for (const example of ['demo', 'tiles', 'slides', 'straight']) {
    await page.selectOption('#example', example);
    await page.click('#new');
    await page.waitForFunction((name) => studio.name === name, example);
    await settled(page);
    const times = await page.evaluate(async (rounds) => {
      const area = document.getElementById('script');
      const type = async (i) => {
        area.value = String.fromCharCode(65 + (i % 26)) + area.value;
        area.dispatchEvent(new Event('input'));
        await studio.settled();
      };
      for (let i = 0; i < 5; ++i) await type(i);
      studio.buildMilliseconds.length = 0;
      for (let i = 0; i < rounds; ++i) await type(i);
      return studio.buildMilliseconds.slice();
    }, rounds);
    times.sort((a, b) => a - b);
    rows.push(`  ${example.padEnd(9)} best ${times[0].toFixed(1).padStart(6)} ms   median ${times[times.length >> 1].toFixed(1).padStart(6)} ms`);
  }
  console.log(`the studio's rebuild after an edit in Chromium, ${rounds} edits each; load average ${loadBefore} before, ` +
    `${load()} after, on ${os.cpus().length} cores\n${rows.join('\n')}`);
}

const which = process.argv[2];
if (!['bench', 'bench-run', 'bench-play', 'bench-studio'].includes(which) && !(which in CASES)) {
  console.error(`usage: browser_tests.mjs CASE|bench|bench-run|bench-play|bench-studio; cases: ${Object.keys(CASES).join(' ')}`);
  process.exit(2);
}
const server = await serve();
baseUrl = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: CHROMIUM_FLAGS });
try {
  if (which === 'bench' || which === 'bench-run') await bench(browser);
  if (which === 'bench' || which === 'bench-play') await benchPlay();
  if (which === 'bench' || which === 'bench-studio') await benchStudio(browser);
  if (which in CASES) await CASES[which](browser);
  console.log(`${which}: passed`);
} catch (e) {
  console.error(`${which}: FAILED\n${e.stack || e}`);
  process.exitCode = 1;
} finally {
  await browser.close();
  server.close();
}
