// The studio: a show project edited in the page, built by the engine's builder (the authoring
// library, as `showtool build` builds a folder) after every edit, and played beside the editor
// from the frame it had reached, as `showtool preview` plays it. The project is named bytes (the
// files of its folder); every edit is a new set of them, which undo and redo step through, and
// which the browser's storage keeps. Nothing leaves the browser.
import { Player, makeEngine, keyOf, withEngineMemory } from './player.js';
import * as files from './studio-files.js';

const $ = (id) => document.getElementById(id);

// What the page makes available to a script (and the tests): the state and a few actions.
const studio = {
  ready: null, name: '', files: new Map(), build: null, good: null, builds: 0,
  buildMilliseconds: [], pictureMilliseconds: [],
  playedKeys: '',  // the keys that reached the play last stopped or ended
  font: null,  // the font file dropped last, { name, bytes, settings }, kept with the project
};
window.studio = studio;

// --- the builder's engine

let engine = null;

function withMemory(values, use) {
  return withEngineMemory(engine, values, use);
}

const engineText = () => engine.UTF8ToString(engine._sp_studio_text());
const engineResult = () => {
  const pointer = engine._sp_studio_result();
  return engine.HEAPU8.slice(pointer, pointer + engine._sp_studio_result_size());
};
const crc32 = (bytes) => withMemory([bytes], (p) => engine._sp_crc32(p, bytes.length)) >>> 0;

// A project's files as the engine's bundle: for each, the name's length, the name, the size and
// the bytes (32-bit little-endian lengths).
function bundle(entries) {
  const parts = [];
  const word = (n) => new Uint8Array(new Uint32Array([n]).buffer);
  for (const [name, bytes] of entries) {
    const nameBytes = files.utf8(name);
    parts.push(word(nameBytes.length), nameBytes, word(bytes.length), bytes);
  }
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

function unbundle(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const entries = [];
  for (let at = 0; at < bytes.length;) {
    const nameLength = view.getUint32(at, true);
    const name = files.text(bytes.subarray(at + 4, at + 4 + nameLength));
    at += 4 + nameLength;
    const size = view.getUint32(at, true);
    entries.push([name, bytes.slice(at + 4, at + 4 + size)]);
    at += 4 + size;
  }
  return entries;
}

// The inflated image data of each PNG given to the engine, kept by the bytes' identity (a
// project's files are never changed in place: an edit makes new bytes).
const inflated = new WeakMap();
async function giveInflated(entries) {
  engine._sp_studio_forget();
  for (const [, bytes] of entries) {
    if (!files.isPng(bytes)) continue;
    if (!inflated.has(bytes)) inflated.set(bytes, await files.inflatePng(bytes));
    const data = inflated.get(bytes);
    if (data) withMemory([bytes, data], (png, d) => engine._sp_studio_inflated(png, bytes.length, d, data.length));
  }
}

// The show's file name on DOS: the project's name, as an 8.3 name.
function showFileName() {
  const base = (studio.name || 'SHOW').toUpperCase().replace(/[^A-Z0-9_-]/g, '').slice(0, 8) || 'SHOW';
  return `${base}.EXE`;
}

// Builds the project: { ok, exe, messages: [{ error, line, file, lineNumber, column, text }] }.
async function buildProject(entries) {
  const started = performance.now();
  await giveInflated(entries);
  const input = bundle(entries);
  const status = withMemory([input, showFileName()], (b, label) =>
    engine._sp_studio_build(b, input.length, 0, label));
  const messages = engineText().split('\n').filter(Boolean).map(parseMessage);
  const exe = status === 0 ? engineResult() : null;
  studio.buildMilliseconds.push(performance.now() - started);
  return { ok: status === 0, exe, messages };
}

// "error\tFILE:LINE:COLUMN: text" (or "FILE: text") as its parts.
function parseMessage(line) {
  const [kind, rest] = line.split('\t');
  const m = /^([^:]*?)(?::(\d+):(\d+))?: (.*)$/.exec(rest) || [];
  return { error: kind === 'error', line: rest, file: m[1], lineNumber: m[2] ? Number(m[2]) : undefined,
    column: m[3] ? Number(m[3]) : undefined, text: m[4] };
}

// --- the project and its history

const HISTORY = 200;
const undoStack = [];
const redoStack = [];
let lastEdit = { key: null, time: 0 };

function snapshot() {
  return { name: studio.name, files: new Map(studio.files) };
}

function restore(state) {
  studio.name = state.name;
  studio.files = new Map(state.files);
}

// Changes the project: `change` edits studio.files. Edits of one `key` in quick succession (the
// letters of a word typed) are one step of the history.
function edit(key, change, { coalesce = false } = {}) {
  const now = performance.now();
  if (!(coalesce && lastEdit.key === key && now - lastEdit.time < 1500)) {
    undoStack.push(snapshot());
    if (undoStack.length > HISTORY) undoStack.shift();
  }
  lastEdit = { key, time: now };
  redoStack.length = 0;
  change();
  changed({ from: key });
}

// Undo (from the undo stack to the redo stack) or redo (the other way).
function travel(from, to) {
  if (!from.length) return;
  to.push(snapshot());
  restore(from.pop());
  lastEdit = { key: null, time: 0 };
  changed({});
}
const undo = () => travel(undoStack, redoStack);
const redo = () => travel(redoStack, undoStack);

// A whole new project (New, Open): its own history starts.
function replaceProject(name, entries) {
  undoStack.push(snapshot());
  redoStack.length = 0;
  lastEdit = { key: null, time: 0 };
  studio.name = name;
  studio.files = new Map(entries);
  changed({ fresh: true });
}

let saving = Promise.resolve();
let saveTimer = 0;
function save() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    const project = { name: studio.name, files: [...studio.files], font: studio.font };
    saving = saving.then(() => files.store(project)).catch((e) => say(`could not keep the project in this browser: ${e.message}`));
  }, 200);
}

// After every change: the views, the storage, a build.
function changed({ from, fresh = false }) {
  $('undo').disabled = !undoStack.length;
  $('redo').disabled = !redoStack.length;
  $('project-name').textContent = studio.name ? `${studio.name} — ${showFileName()}` : '';
  if (from !== 'script') showText('script', scriptName());
  if (from !== 'toml') showText('toml', 'show.toml');
  showPath();
  showEffects();
  showEndScreen();
  showFontSheet();
  save();
  rebuild({ fresh });
}

// The script's file name, as show.toml names it ([files] script).
function scriptName() {
  const toml = studio.files.get('show.toml');
  const m = toml && /^\s*script\s*=\s*"([^"]+)"/m.exec(files.text(toml));
  return m ? m[1] : 'script.txt';
}

function pictureName() {
  const toml = studio.files.get('show.toml');
  const m = toml && /^\s*picture\s*=\s*"([^"]+)"/m.exec(files.text(toml));
  return m ? m[1] : 'picture.png';
}

// --- building and playing

let building = null;
let buildAgain = false;
let freshBuild = false;

async function rebuild({ fresh = false } = {}) {
  freshBuild ||= fresh;
  if (building) {
    buildAgain = true;
    return building;
  }
  building = (async () => {
    do {
      buildAgain = false;
      const entries = [...studio.files];
      const result = await buildProject(entries);
      ++studio.builds;
      studio.build = result;
      showMessages(result);
      if (result.ok) {
        const changedShow = !studio.good || !sameBytes(studio.good, result.exe);
        studio.good = result.exe;
        $('download-show').disabled = false;
        showPalette();
        showPicture();
        showPath();
        showEffects();
        if (changedShow || freshBuild) await playFrom(freshBuild ? 0 : currentFrame(), { keepKeys: !freshBuild });
        freshBuild = false;
      }
    } while (buildAgain);
  })();
  try {
    await building;
  } finally {
    building = null;
  }
}

const sameBytes = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

let player = null;
let paused = false;
let playToken = 0;
let ended = false;

function currentFrame() {
  return ended ? 0 : player.frameNumber();
}

// Plays the last good build from `from` (paused if the preview is); with `keepKeys`, the keys
// pressed so far reach it again at their frames, as they reached the play before. Resolves once
// the play has started, not when it ends.
async function playFrom(from, { keepKeys = false } = {}) {
  const token = ++playToken;
  const exe = studio.good;
  if (!exe) return;
  await player.stop();
  if (token !== playToken) return;
  const opened = await player.open(exe, showFileName());
  if (token !== playToken) return;
  if (!opened.ok) {
    say(opened.text.trim());
    return;
  }
  keepKeys &&= !ended;
  ended = false;
  player.play({ from, paused, keepKeys }).then((result) => {
    studio.playedKeys = result.keys;
    if (token !== playToken) return;
    if (result.status === 'ended') {
      ended = true;
      say(`the show ended after ${player.frameNumber().toLocaleString('en-US')} frames; the next edit or From the start plays it again`);
    } else if (result.status === 'refused') {
      say(result.text.trim());
    }
  }, (e) => say(`the preview failed: ${e.message}`));
}

function say(text) {
  $('status').textContent = text;
}

// --- the views

function showMessages(result) {
  const list = $('problems');
  list.replaceChildren();
  for (const m of result.messages) {
    const item = document.createElement('li');
    item.className = m.error ? 'error' : 'warning';
    item.textContent = m.line;
    if (m.lineNumber) item.addEventListener('click', () => goTo(m));
    list.append(item);
  }
  if (!result.messages.length) {
    const item = document.createElement('li');
    item.className = 'ok';
    item.textContent = `built ${showFileName()}: ok`;
    list.append(item);
  }
  const failed = 'the last good build plays on; the messages say what to mend';
  if (!result.ok) say(failed);
  else if ($('status').textContent === failed) say('');
  highlight('script');
  highlight('toml');
  highlight('end');
  showEffects();
}

// The text box of `box` ('script', 'toml') shows the file `name` of the project.
function showText(box, name) {
  const area = $(box);
  area.dataset.file = name;
  const bytes = studio.files.get(name);
  const value = bytes ? files.text(bytes) : '';
  if (area.value !== value) area.value = value;
  highlight(box);
}

const escapeHtml = (s) => s.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c]);

// The layer under a text box: the script's commands coloured (show.toml's comments), each
// message's place underlined, from its column to the end of the word or command there.
function highlight(box) {
  const area = $(box);
  const lines = area.value.split('\n');
  const messages = (studio.build ? studio.build.messages : []).filter((m) => m.file === area.dataset.file && m.lineNumber);
  const html = lines.map((line, i) => {
    const chars = [...line];
    const marks = new Array(chars.length + 1).fill(null);
    for (const m of messages.filter((m) => m.lineNumber === i + 1)) {
      let start = Math.min(Math.max(m.column - 1, 0), chars.length);
      // Inside a command: the whole command, brace to brace.
      for (let c = start; c >= 0 && chars[c] !== '}' ; --c) {
        if (chars[c] === '{') {
          start = c;
          break;
        }
      }
      let end = start + 1;
      if (chars[start] === '{') {
        while (end < chars.length && chars[end - 1] !== '}') ++end;
      } else {
        while (end < chars.length && !/\s|\{/.test(chars[end])) ++end;
      }
      if (box === 'toml') {
        start = 0;
        end = chars.length;
      }
      for (let c = start; c < Math.max(end, start + 1); ++c) marks[c] = m.error || marks[c] === 'error' ? 'error' : 'warning';
    }
    let out = '';
    let inCommand = false;
    const comment = box === 'toml' ? line.search(/^\s*#/) : -1;
    for (let c = 0; c <= chars.length; ++c) {
      const ch = c < chars.length ? chars[c] : (marks[c] ? ' ' : '');
      let cls = [];
      if (box === 'script') {
        if (ch === '{' && chars[c + 1] === '{') {
          cls.push('command');
        } else if (ch === '{') {
          inCommand = true;
        }
        if (inCommand) cls.push('command');
        if (ch === '}') inCommand = false;
      } else if (comment >= 0) {
        cls.push('comment');
      }
      if (marks[c]) cls.push(marks[c]);
      out += cls.length ? `<span class="${cls.join(' ')}">${escapeHtml(ch)}</span>` : escapeHtml(ch);
    }
    return out;
  }).join('\n');
  $(`${box}-layer`).innerHTML = html + '\n';
  $(`${box}-layer`).scrollTop = area.scrollTop;
}

function goTo(m) {
  const box = m.file === 'show.toml' ? 'toml' : m.file === $('script').dataset.file ? 'script'
    : m.file === $('end').dataset.file ? 'end' : null;
  if (!box) return;
  selectTab({ toml: 'settings', script: 'script', end: 'end' }[box]);
  const area = $(box);
  const lines = area.value.split('\n');
  let at = 0;
  for (let i = 0; i < m.lineNumber - 1 && i < lines.length; ++i) at += lines[i].length + 1;
  const line = lines[m.lineNumber - 1] || '';
  at += [...line].slice(0, Math.max(0, (m.column || 1) - 1)).join('').length;
  area.focus();
  area.setSelectionRange(at, at);
}

function bindTextBox(box) {
  const area = $(box);
  area.addEventListener('input', () => {
    const name = area.dataset.file;
    const value = files.utf8(area.value);
    edit(box, () => studio.files.set(name, value), { coalesce: true });
    highlight(box);
  });
  area.addEventListener('scroll', () => { $(`${box}-layer`).scrollTop = area.scrollTop; });
}

// The picture as the browser shows picture.png.
async function showPicture() {
  const bytes = studio.files.get(pictureName());
  const canvas = $('picture');
  const context = canvas.getContext('2d');
  if (!bytes) {
    context.clearRect(0, 0, canvas.width, canvas.height);
    return;
  }
  try {
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    canvas.width = image.width;
    canvas.height = image.height;
    context.drawImage(image, 0, 0);
  } catch {
    context.clearRect(0, 0, canvas.width, canvas.height);
  }
}

// --- the scroller's path, in show.toml's [scroller] path = [[x, y], ...]

function tomlText() {
  const bytes = studio.files.get('show.toml');
  return bytes ? files.text(bytes) : '';
}

function tomlNumber(key, fallback) {
  const m = new RegExp(`^\\s*${key}\\s*=\\s*(\\d+)`, 'm').exec(tomlText());
  return m ? Number(m[1]) : fallback;
}

// Where the path's list is in show.toml's text and its columns; null without one.
function findPath(text) {
  const table = /^path\s*=\s*\{([^\n]*)\}[^\n]*$/m.exec(text);
  if (table) return { start: table.index, end: table.index + table[0].length, points: [], table: table[1] };
  const m = /^path\s*=\s*\[/m.exec(text);
  if (!m) return null;
  let depth = 0;
  for (let i = m.index + m[0].length - 1; i < text.length; ++i) {
    if (text[i] === '[') ++depth;
    else if (text[i] === ']' && --depth === 0) {
      const body = text.slice(m.index + m[0].length, i);
      const points = [...body.matchAll(/\[\s*(-?\d+)\s*,\s*(-?\d+)\s*\]/g)].map((p) => [Number(p[1]), Number(p[2])]);
      return { start: m.index, end: i + 1, points };
    }
  }
  return null;
}

// The path as show.toml writes it: eight columns a line.
function pathText(points) {
  const lines = [];
  for (let i = 0; i < points.length; i += 8) {
    lines.push('  ' + points.slice(i, i + 8).map(([x, y]) => `[${x}, ${y}]`).join(', ') + ',');
  }
  return `path = [\n${lines.join('\n')}\n]`;
}

function setPath(points) {
  setPathText(pathText(points));
}

// show.toml with `path = ...` (a list or a shape) in place of its path, or added to [scroller];
// with `coalesce`, one step of the history with the path's edits just before (a handle dragged).
function setPathText(line, { coalesce = false } = {}) {
  const text = tomlText();
  const found = findPath(text);
  let out;
  if (found) {
    out = text.slice(0, found.start) + line + text.slice(found.end);
  } else if (/^\[scroller\]/m.test(text)) {
    out = text.replace(/^\[scroller\][^\n]*\n/m, (header) => header + line + '\n');
  } else {
    out = `${text}\n[scroller]\n${line}\n`;
  }
  edit('path', () => studio.files.set('show.toml', files.utf8(out)), { coalesce });
}

// --- the path as a shape the builder makes: show.toml's path = { shape = "wave", ... }

// Each shape's settings with the builder's defaults, in the order show.toml writes them.
const SHAPES = {
  wave: { y: 100, amplitude: 0, wavelength: 320, phase: 0 },
  circle: { centre: [160, 100], radius: 50 },
  line: { from: [0, 150], to: [319, 150] },
};

// show.toml's path as a shape: { shape, values } (a Map of its settings: numbers and [x, y]);
// null for a list of columns, a path drawn in a file, or none.
function pathShape(text) {
  const found = findPath(text);
  const shape = found && found.table !== undefined && /\bshape\s*=\s*"([a-z]+)"/.exec(found.table);
  if (!shape || !SHAPES[shape[1]]) return null;
  const values = new Map(Object.entries(SHAPES[shape[1]]));
  const setting = /\b([a-z_]+)\s*=\s*(\[\s*-?[\d.]+\s*,\s*-?[\d.]+\s*\]|-?[\d.]+)/g;
  for (const [, key, value] of found.table.matchAll(setting)) {
    values.set(key, value.startsWith('[') ? value.slice(1, -1).split(',').map(Number) : Number(value));
  }
  return { shape: shape[1], values };
}

function shapeText({ shape, values }) {
  const number = (v) => (Number.isInteger(v) ? String(v) : String(Math.round(v * 100) / 100));
  const parts = [`shape = "${shape}"`];
  for (const [key, v] of values) parts.push(`${key} = ${Array.isArray(v) ? `[${v.map(number).join(', ')}]` : number(v)}`);
  return `path = { ${parts.join(', ')} }`;
}

const setShape = (shape, options) => setPathText(shapeText(shape), options);

// The handles of a shape, each where it is drawn over the picture (at the path's top, as the
// path's columns are) and what dragging it to (x, y) makes of the settings: a wave's crest sets
// its amplitude and phase, the node after it its wavelength and height; a circle's centre and
// its rim (the radius); a line's two ends.
function handlesOf({ shape, values }) {
  const v = (key) => values.get(key);
  const set = (changes) => ({ shape, values: new Map([...values, ...Object.entries(changes)]) });
  const round = Math.round;
  if (shape === 'wave') {
    const left = v('left') ?? 0;
    const wavelength = v('wavelength');
    const crest = left + ((((90 - v('phase')) % 360) + 360) % 360) * wavelength / 360;
    const phaseAt = (x, length) => round(90 - (360 * (x - left)) / length);
    return [
      { name: 'crest', x: crest, y: v('y') + v('amplitude'),
        to: (x, y) => set({ amplitude: round(y - v('y')), phase: phaseAt(x, wavelength) }) },
      { name: 'node', x: crest + wavelength / 4, y: v('y'), to: (x, y) => {
        const length = Math.max(4, round(4 * (x - crest)));
        return set({ y: round(y), wavelength: length, phase: phaseAt(crest, length) });
      } },
    ];
  }
  if (shape === 'circle') {
    const [cx, cy] = v('centre');
    const start = ((v('start') ?? 180) * Math.PI) / 180;
    const r = v('radius');
    return [
      { name: 'centre', x: cx, y: cy, to: (x, y) => set({ centre: [round(x), round(y)] }) },
      { name: 'radius', x: cx + r * Math.cos(start), y: cy + r * Math.sin(start),
        to: (x, y) => set({ radius: Math.max(1, round(Math.hypot(x - cx, y - cy))) }) },
    ];
  }
  return ['from', 'to'].map((name) => ({ name, x: v(name)[0], y: v(name)[1], to: (x, y) => set({ [name]: [x, y] }) }));
}

// The pane's numbers of `shape` as its settings, the others of show.toml's shape kept.
function shapeOfInputs(shape) {
  const n = (id) => Math.round(Number($(id).value) || 0);
  const now = pathShape(tomlText());
  const values = new Map(now && now.shape === shape ? now.values : Object.entries(SHAPES[shape]));
  const inputs = {
    wave: { y: n('wave-y'), amplitude: n('wave-amplitude'), wavelength: Math.max(1, n('wave-wavelength')), phase: n('wave-phase') },
    circle: { centre: [n('circle-x'), n('circle-y')], radius: Math.max(1, n('circle-radius')) },
    line: { from: [n('line-x1'), n('line-y1')], to: [n('line-x2'), n('line-y2')] },
  }[shape];
  for (const [key, value] of Object.entries(inputs)) values.set(key, value);
  return { shape, values };
}

// The pane's shape and numbers as show.toml has them.
function showShapeInputs(found) {
  const shape = found ? found.shape : 'drawn';
  if (document.activeElement !== $('path-shape')) $('path-shape').value = shape;
  for (const part of document.querySelectorAll('#path-shapes [data-shape]')) part.hidden = part.dataset.shape !== shape;
  if (!found) return;
  const v = (key) => found.values.get(key);
  const ids = {
    wave: { 'wave-y': v('y'), 'wave-amplitude': v('amplitude'), 'wave-wavelength': v('wavelength'), 'wave-phase': v('phase') },
    circle: { 'circle-x': v('centre')?.[0], 'circle-y': v('centre')?.[1], 'circle-radius': v('radius') },
    line: { 'line-x1': v('from')?.[0], 'line-y1': v('from')?.[1], 'line-x2': v('to')?.[0], 'line-y2': v('to')?.[1] },
  }[shape];
  for (const [id, value] of Object.entries(ids)) {
    if (document.activeElement !== $(id) && value !== undefined) $(id).value = Math.round(value);
  }
}

// What the last build says of the path (its columns drawing over each other, a column off the
// picture), under the picture.
function showPathWarnings() {
  const said = (studio.build ? studio.build.messages : []).filter((m) => /scroller\.path\b/.test(m.line));
  $('path-warning').hidden = !said.length;
  $('path-warning').textContent = said.map((m) => m.text || m.line).join('\n');
}

let drawing = null;  // the columns of a path being drawn
let dragging = null;  // a shape's handle being dragged: { handle }

// The path of the last good build, whatever show.toml made it with (a list, a shape): its glyph
// cell and its columns.
function builtPath() {
  const exe = studio.good;
  if (!exe) return null;
  if (withMemory([exe], (p) => engine._sp_studio_path(p, exe.length)) !== 0) return null;
  const bytes = engineResult();
  const words = new Uint16Array(bytes.buffer, bytes.byteOffset, bytes.length >> 1);
  const points = [];
  for (let i = 2; i + 1 < words.length; i += 2) points.push([words[i], words[i + 1]]);
  return { width: words[0], height: words[1], points };
}

function showPath() {
  const canvas = $('path-layer');
  const context = canvas.getContext('2d');
  context.clearRect(0, 0, canvas.width, canvas.height);
  const built = builtPath();
  const height = built ? built.height : tomlNumber('glyph_height', 16);
  const width = built ? built.width : tomlNumber('glyph_width', 16);
  const points = drawing || (built ? built.points : []);
  context.fillStyle = 'rgba(255, 255, 255, 0.28)';
  for (const [x, y] of points) context.fillRect(x, y, 1, height);
  context.fillStyle = 'rgba(255, 255, 255, 0.9)';
  for (const [x, y] of points) {
    context.fillRect(x, y, 1, 1);
  }
  if (points.length) {
    const [x, y] = points[0];
    context.strokeStyle = '#8af';
    context.lineWidth = 1;
    context.strokeRect(x + 0.5, y + 0.5, width - 1, height - 1);
  }
  const shape = drawing ? null : pathShape(tomlText());
  showShapeInputs(shape);
  if (shape) {
    // The handles, at the middle of the glyph cell's height, as the pointer holds them.
    for (const handle of handlesOf(shape)) {
      const hx = Math.round(handle.x);
      const hy = Math.round(handle.y + height / 2);
      context.fillStyle = dragging && dragging.handle.name === handle.name ? '#fff' : '#8af';
      context.fillRect(hx - 3, hy - 3, 7, 7);
      context.strokeStyle = '#000';
      context.strokeRect(hx - 3.5, hy - 3.5, 8, 8);
    }
  }
  $('path-info').textContent = points.length
    ? `The scroller's path: ${points.length} columns, the glyph cell ${width} × ${height} at its start (framed). ` +
      (shape ? `Drag the ${handlesOf(shape).map((h) => h.name).join(' and the ')} handles, or draw` : 'Draw') +
      ' a new one with the pointer, left to right: a column for each pixel it moves on.'
    : 'No path yet: draw one with the pointer, left to right, or choose a shape.';
  showPathWarnings();
}

function bindPath() {
  $('path-shape').addEventListener('change', () => {
    const shape = $('path-shape').value;
    if (shape !== 'drawn') {
      setShape(shapeOfInputs(shape));
    } else if (pathShape(tomlText())) {
      // The shape's columns as a list, to draw over or edit by hand.
      const built = builtPath();
      if (built && built.points.length) setPath(built.points);
    }
  });
  for (const input of document.querySelectorAll('#path-shapes input')) {
    input.addEventListener('change', () => setShape(shapeOfInputs(input.closest('[data-shape]').dataset.shape)));
  }
  const canvas = $('path-layer');
  const at = (event) => {
    const rect = canvas.getBoundingClientRect();
    const height = tomlNumber('glyph_height', 16);
    const x = Math.round(((event.clientX - rect.left) / rect.width) * 320);
    const y = Math.round(((event.clientY - rect.top) / rect.height) * 200 - height / 2);
    return [Math.max(0, Math.min(319, x)), Math.max(0, Math.min(200 - height, y))];
  };
  // The shape's handle within a few pixels of the pointer, if any.
  const handleAt = ([x, y]) => {
    const shape = pathShape(tomlText());
    return shape ? handlesOf(shape).find((h) => Math.hypot(h.x - x, h.y - y) <= 6) : undefined;
  };
  canvas.addEventListener('pointerdown', (event) => {
    canvas.setPointerCapture(event.pointerId);
    const handle = handleAt(at(event));
    if (handle) {
      dragging = { handle };
      lastEdit = { key: null, time: 0 };  // the drag is a step of the history of its own
    } else {
      drawing = [at(event)];
    }
    showPath();
  });
  canvas.addEventListener('pointermove', (event) => {
    if (dragging) {
      const [x, y] = at(event);
      setShape(dragging.handle.to(x, y), { coalesce: true });
      return;
    }
    if (!drawing) return;
    const [x, y] = at(event);
    const [lx, ly] = drawing[drawing.length - 1];
    // A column for each pixel on to the right, the heights between evenly.
    for (let cx = lx + 1; cx <= x; ++cx) drawing.push([cx, Math.round(ly + ((y - ly) * (cx - lx)) / (x - lx))]);
    showPath();
  });
  const finish = () => {
    if (dragging) {
      dragging = null;
      showPath();
      return;
    }
    if (!drawing) return;
    const points = drawing;
    drawing = null;
    if (points.length >= 2) setPath(points);
    showPath();
  };
  canvas.addEventListener('pointerup', finish);
  canvas.addEventListener('pointercancel', finish);
}

// --- the font: a font file drawn by the browser into the glyph cells, or a font sheet PNG

// The rasterizer the engine's builder renders through (BrowserFont): the loaded font set on a
// canvas, each glyph's alpha its coverage.
const fontRasterizer = {
  family: null, name: '', height: 16, width: 0, pending: null,
  canvas: document.createElement('canvas'),
  setSize(width, height) {
    this.height = height;
    this.width = width;
    return this.family !== null && height > 0;
  },
  render(c, metrics) {
    const ch = String.fromCodePoint(c);
    const context = this.canvas.getContext('2d', { willReadFrequently: true });
    const font = `${this.height}px "${this.family}"`;
    context.font = font;
    const scale = this.width > 0 ? this.width / this.height : 1;
    const m = context.measureText(ch);
    const left = Math.floor(-m.actualBoundingBoxLeft * scale);
    const right = Math.ceil(m.actualBoundingBoxRight * scale);
    const top = Math.ceil(m.actualBoundingBoxAscent);
    const bottom = Math.ceil(m.actualBoundingBoxDescent);
    const width = Math.max(0, right - left);
    const rows = Math.max(0, top + bottom);
    const out = new Int32Array(engine.HEAP32.buffer, metrics, 5);
    out.set([width, rows, left, top, Math.round(m.width * scale)]);
    this.pending = null;
    if (width && rows) {
      this.canvas.width = width;
      this.canvas.height = rows;
      context.font = font;
      context.setTransform(scale, 0, 0, 1, -left, top);
      context.fillStyle = '#fff';
      context.fillText(ch, 0, 0);
      const pixels = context.getImageData(0, 0, width, rows).data;
      this.pending = new Uint8Array(width * rows);
      for (let i = 0; i < this.pending.length; ++i) this.pending[i] = pixels[4 * i + 3];
    }
    return 1;
  },
  coverage(pointer) {
    if (this.pending) engine.HEAPU8.set(this.pending, pointer);
  },
};

let fontCount = 0;

// The font pane's numbers, by the names the stored font keeps them under.
const FONT_INPUTS = { size: 'font-size', first: 'font-first', last: 'font-last', outline: 'font-outline',
  outlineWidth: 'font-outline-width', background: 'font-background' };

function fontSettings() {
  const n = (id) => Math.round(Number($(id).value) || 0);
  return Object.fromEntries(Object.entries(FONT_INPUTS).map(([key, id]) => [key, n(id)]));
}

// A font file loaded into the page for the rasterizer; false when the browser cannot read it.
async function loadFont(name, bytes) {
  const family = `studio-font-${++fontCount}`;
  try {
    const face = new FontFace(family, bytes);
    await face.load();
    document.fonts.add(face);
  } catch {
    return false;
  }
  fontRasterizer.family = family;
  fontRasterizer.name = name;
  $('font-render').disabled = false;
  $('font-name').textContent = name;
  return true;
}

// The font of a stored project (its file and the pane's settings of its last render), loaded
// again, so that Render goes on with it after a reload.
async function restoreFont(font) {
  if (!font || !font.bytes) return;
  for (const [key, id] of Object.entries(FONT_INPUTS)) if (font.settings && key in font.settings) $(id).value = font.settings[key];
  if (await loadFont(font.name, font.bytes)) {
    studio.font = font;
    say(`${font.name}: kept from before; Render draws it into the sheet again`);
  }
}

async function takeFont(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (files.isPng(bytes)) {
    const name = fontSheetName();
    edit('font', () => studio.files.set(name, bytes));
    return;
  }
  if (!(await loadFont(file.name, bytes))) {
    say(`${file.name}: this browser cannot read it as a font (TTF, OTF or WOFF)`);
    return;
  }
  studio.font = { name: file.name, bytes, settings: fontSettings() };
  await renderFont();
}

function fontSheetName() {
  const m = /^\s*font\s*=\s*"([^"]+)"/m.exec(tomlText());
  return m ? m[1] : 'font.png';
}

// The loaded font into the sheet, with the pane's size, colours and outline, as `showtool font
// --into` renders it into a project.
async function renderFont() {
  if (!fontRasterizer.family || !studio.good) return;
  const f = fontSettings();
  if (studio.font) studio.font = { ...studio.font, settings: f };
  const values = palette || new Uint8Array(768);
  const status = withMemory([tomlText(), fontRasterizer.name, values], (toml, name, p) =>
    engine._sp_studio_font(toml, name, tomlNumber('glyph_width', 16), tomlNumber('glyph_height', 16), f.size,
      f.first, f.last, f.outline, Math.max(1, f.outlineWidth), f.background, p));
  const text = engineText().trim();
  if (status !== 0) {
    say(text);
    return;
  }
  const made = unbundle(engineResult());
  const entries = [];
  for (const [name, content] of made) entries.push([name, files.isPng(content) ? await files.recompressPng(content, crc32) : content]);
  edit('font', () => {
    for (const [name, content] of entries) studio.files.set(name, content);
  });
  say(text);
}

async function showFontSheet() {
  const bytes = studio.files.get(fontSheetName());
  const canvas = $('font-sheet');
  const context = canvas.getContext('2d');
  context.clearRect(0, 0, canvas.width, canvas.height);
  if (!bytes) return;
  try {
    context.drawImage(await createImageBitmap(new Blob([bytes], { type: 'image/png' })), 0, 0);
  } catch {
    // not a picture the browser reads: the build's messages say what is wrong with it
  }
}

function bindFont() {
  bindFileChoice('font-open', 'font-file', 'pane-font', takeFont);
  $('font-render').addEventListener('click', renderFont);
}

// --- the end screen: text typed, or ANSI art

function endScreenName() {
  const m = /^\s*end_screen\s*=\s*"([^"]+)"/m.exec(tomlText());
  return m ? m[1] : null;
}

// show.toml with [files] end_screen = "NAME".
function withEndScreen(text, name) {
  if (/^\s*end_screen\s*=/m.test(text)) return text.replace(/^(\s*end_screen\s*=\s*)"[^"]*"/m, `$1"${name}"`);
  if (/^\[files\]/m.test(text)) return text.replace(/^\[files\][^\n]*\n/m, (h) => `${h}end_screen = "${name}"\n`);
  return `${text}\n[files]\nend_screen = "${name}"\n`;
}

function showEndScreen() {
  const area = $('end');
  const name = endScreenName();
  const editable = name && /\.txt$/i.test(name);
  area.dataset.file = editable ? name : 'endscreen.txt';
  if (document.activeElement !== area) {
    area.value = editable && studio.files.get(name) ? files.text(studio.files.get(name)) : '';
  }
  highlight('end');
}

function bindEndScreen() {
  const area = $('end');
  area.addEventListener('input', () => {
    const name = area.dataset.file;
    const value = files.utf8(area.value);
    edit('end', () => {
      studio.files.set(name, value);
      if (endScreenName() !== name) studio.files.set('show.toml', files.utf8(withEndScreen(tomlText(), name)));
    }, { coalesce: true });
  });
  area.addEventListener('scroll', () => { $('end-layer').scrollTop = area.scrollTop; });
  const take = async (file) => {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const name = /\.ans$/i.test(file.name) ? 'endscreen.ans' : 'endscreen.txt';
    edit('end-file', () => {
      studio.files.set(name, bytes);
      studio.files.set('show.toml', files.utf8(withEndScreen(tomlText(), name)));
    });
  };
  bindFileChoice('ans-open', 'ans-file', 'pane-end', take);
}

// --- the effects, the tile orders and the exit text: show.toml's [effects] and [show] exit_text

// show.toml's settings as the authoring library reads them; null when it does not read.
function settings() {
  if (withMemory([tomlText()], (t) => engine._sp_studio_settings(t)) !== 0) return null;
  return JSON.parse(engineText());
}

// show.toml with `key = value` in [table] (value as TOML text; empty takes the key out), an edit
// of the project; the other lines stay as they are.
function setSetting(table, key, value, { coalesce = false } = {}) {
  const status = withMemory([tomlText(), table, key, value], (t, a, k, v) => engine._sp_studio_setting(t, a, k, v));
  if (status !== 0) {
    say(engineText().trim());
    return;
  }
  const out = engineResult();
  edit(`${table}.${key}`, () => studio.files.set('show.toml', out), { coalesce });
}

// A TOML basic string of `text` (JSON's escapes are TOML's; DEL must be escaped too).
const tomlString = (text) => JSON.stringify(text).replace(/\x7f/g, '\\u007f');

// The table of effects: { selector, code, key, name, description }, as showtool gives them.
let effectTable = [];

// The last good build's player sequence: its three effect codes and its two tile orders.
function builtSequence() {
  const exe = studio.good;
  if (!exe || withMemory([exe], (p) => engine._sp_studio_sequence(p, exe.length)) !== 0) return null;
  const bytes = engineResult();
  return { codes: { lead_in: bytes[0], opening: bytes[1], closing: bytes[2] },
    orders: { tile_order_in: bytes.subarray(3, 163), tile_order_out: bytes.subarray(163, 323) } };
}

const SELECTORS = [['lead_in', 'lead-in'], ['opening', 'opening'], ['closing', 'closing']];
// The tile orders: which selector's effect plays each, as the builder's table of them says.
const TILE_ORDERS = [['tile_order_in', 'opening', 'tiles_in'], ['tile_order_out', 'closing', 'tiles_out']];
const ORDER_NAMES = ['rows', 'columns', 'spiral', 'diagonal', 'random'];

function option(value, text) {
  const o = document.createElement('option');
  o.value = value;
  o.textContent = text;
  return o;
}

// The controls, once: a choice of effect for each selector, of order for each tile order, the
// exit text.
function bindEffects() {
  effectTable = engine.UTF8ToString(engine._sp_studio_effects()).split('\n').filter(Boolean).map((line) => {
    const [selector, code, key, name, description] = line.split('\t');
    return { selector, code: Number(code), key, name, description };
  });
  const pane = $('effects');
  for (const [key, name] of SELECTORS) {
    const select = document.createElement('select');
    select.id = `effect-${key}`;
    const label = document.createElement('label');
    label.htmlFor = select.id;
    label.textContent = name;
    for (const e of effectTable.filter((e) => e.selector === key)) select.append(option(e.code, `${e.code} ${e.name}`));
    select.addEventListener('change', () => setSetting('effects', key, select.value));
    const description = document.createElement('p');
    description.className = 'hint';
    description.id = `effect-${key}-description`;
    pane.append(label, select, description);
  }
  for (const [key, selector] of TILE_ORDERS) {
    const part = document.createElement('div');
    part.className = 'tile-order';
    part.dataset.order = key;
    part.innerHTML = `<div class="row"><label>${key} <select id="${key}-name"></select></label>
      <label data-seed>seed <input id="${key}-seed" type="number" min="0" max="2147483647" value="1"></label></div>
      <canvas id="${key}-view" width="160" height="100"></canvas><p class="hint" id="${key}-info"></p>`;
    part.querySelector('canvas').setAttribute('aria-label', `The ${selector}'s tile order: darker tiles come first`);
    $('tile-orders').append(part);
    const select = $(`${key}-name`);
    select.append(option('', 'not set (rows)'));
    for (const name of ORDER_NAMES) select.append(option(name, name));
    select.append(option('written', 'as written in show.toml'));
    select.querySelector('[value=written]').disabled = true;
    const set = () => {
      const name = select.value;
      if (name === 'written') return;
      const seed = Math.max(0, Math.min(0x7FFFFFFF, Math.round(Number($(`${key}-seed`).value) || 0)));
      setSetting('effects', key, name === 'random' ? `{ order = "random", seed = ${seed} }` : name ? tomlString(name) : '');
    };
    select.addEventListener('change', set);
    $(`${key}-seed`).addEventListener('change', set);
  }
  $('exit-text').addEventListener('input', () => setSetting('show', 'exit_text', tomlString($('exit-text').value), { coalesce: true }));
}

function showEffects() {
  const found = settings();
  const built = builtSequence();
  const effects = (found && found.effects) || {};
  const codes = {};
  for (const [key] of SELECTORS) {
    const select = $(`effect-${key}`);
    const code = typeof effects[key] === 'number' ? effects[key] : built ? built.codes[key] : undefined;
    codes[key] = code;
    if (code === undefined) continue;
    if (![...select.options].some((o) => Number(o.value) === code)) select.append(option(code, `${code} (does nothing)`));
    if (document.activeElement !== select) select.value = String(code);
    const effect = effectTable.find((e) => e.selector === key && e.code === code);
    $(`effect-${key}-description`).textContent = effect ? effect.description : 'no effect has this code: the selector does nothing';
  }
  for (const [key, selector, plays] of TILE_ORDERS) {
    const setting = effects[key];
    const random = setting && typeof setting === 'object' && !Array.isArray(setting) && setting.order === 'random';
    const name = setting === undefined ? '' : random ? 'random' : ORDER_NAMES.includes(setting) ? setting : 'written';
    const select = $(`${key}-name`);
    if (document.activeElement !== select) select.value = name;
    if (random && document.activeElement !== $(`${key}-seed`)) $(`${key}-seed`).value = setting.seed ?? 1;
    $(`${key}-seed`).closest('[data-seed]').hidden = name !== 'random';
    const effect = effectTable.find((e) => e.selector === selector && e.code === codes[selector]);
    const played = effect && effect.key === plays;
    document.querySelector(`[data-order=${key}]`).classList.toggle('unused', !played);
    $(`${key}-info`).textContent = played
      ? `the ${selector} plays it, one tile a frame, darker first`
      : `no effect plays it: the ${selector} is "${effect ? effect.name : 'nothing'}"`;
    drawTileOrder($(`${key}-view`), built ? built.orders[key] : null);
  }
  if (document.activeElement !== $('exit-text')) $('exit-text').value = (found && found.show && found.show.exit_text) || '';
  const said = $('exit-text-warnings');
  said.replaceChildren();
  for (const m of (studio.build ? studio.build.messages : []).filter((m) => m.line.includes('show.exit_text'))) {
    const item = document.createElement('li');
    item.textContent = m.text || m.line;
    said.append(item);
  }
}

// A tile order as the 16 × 10 tiles of the picture, each as dark as early it comes; a tile the
// order leaves out stays black.
function drawTileOrder(canvas, order) {
  const context = canvas.getContext('2d');
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  if (!order) return;
  const size = canvas.width / 16;
  order.forEach((tile, place) => {
    if (tile >= 160) return;
    const light = Math.round(40 + (200 * place) / 159);
    context.fillStyle = `rgb(${Math.round(light * 0.55)}, ${Math.round(light * 0.7)}, ${light})`;
    context.fillRect((tile % 16) * size, Math.floor(tile / 16) * size, size - 1, size - 1);
  });
}

// --- the palette

let palette = null;  // 768 VGA values of the last good build
let chosen = { first: 0, last: 0 };

function showPalette() {
  const exe = studio.good;
  if (!exe) return;
  withMemory([exe], (p) => engine._sp_studio_palette(p, exe.length));
  palette = engineResult();
  const grid = $('palette');
  if (!grid.children.length) {
    for (let i = 0; i < 256; ++i) {
      const cell = document.createElement('button');
      cell.type = 'button';
      cell.dataset.index = i;
      cell.addEventListener('click', (event) => choose(i, event.shiftKey));
      grid.append(cell);
    }
  }
  const to8 = (v) => Math.round((Math.min(v, 63) * 255) / 63);
  for (let i = 0; i < 256; ++i) {
    const cell = grid.children[i];
    const [r, g, b] = palette.subarray(3 * i, 3 * i + 3);
    cell.style.background = `rgb(${to8(r)}, ${to8(g)}, ${to8(b)})`;
    cell.title = `colour ${i}: ${r} ${g} ${b}`;
    cell.setAttribute('aria-label', cell.title);
    const low = Math.min(chosen.first, chosen.last);
    const high = Math.max(chosen.first, chosen.last);
    cell.classList.toggle('chosen', i === chosen.last);
    cell.classList.toggle('in-range', i >= low && i <= high && low !== high);
  }
  const i = chosen.last;
  $('colour-index').textContent = chosen.first === chosen.last ? `colour ${i}` : `colours ${chosen.first} to ${chosen.last}`;
  for (const [c, id] of ['colour-r', 'colour-g', 'colour-b'].entries()) {
    if (document.activeElement !== $(id)) $(id).value = palette[3 * i + c];
  }
}

function choose(i, extend) {
  chosen = extend ? { first: chosen.first, last: i } : { first: i, last: i };
  showPalette();
}

// A new palette (768 VGA values) into the picture PNG's own palette.
async function setPalette(values) {
  const name = pictureName();
  const png = studio.files.get(name);
  if (!png) return;
  await giveInflated([[name, png]]);
  const status = withMemory([png, values, name], (p, v, n) => engine._sp_studio_set_palette(p, png.length, v, n));
  if (status !== 0) {
    say(engineText().trim());
    return;
  }
  const out = await files.recompressPng(engineResult(), crc32);
  edit('palette', () => studio.files.set(name, out), { coalesce: true });
}

// The chosen range's colours evenly between its first and its last.
function gradient() {
  if (!palette) return;
  const { first, last } = chosen;
  const steps = Math.abs(last - first);
  if (steps < 2) return;
  const values = palette.slice();
  const direction = last > first ? 1 : -1;
  for (let k = 1; k < steps; ++k) {
    for (let c = 0; c < 3; ++c) {
      const from = palette[3 * first + c];
      const to = palette[3 * last + c];
      values[3 * (first + direction * k) + c] = Math.round(from + ((to - from) * k) / steps);
    }
  }
  setPalette(values);
}

// The chosen range cycling from the script's start: {cycle FIRST END DELAY} before its first
// character, and a {drop} before its last {restart}, so that every pass of the script starts as
// many cycles as it stops.
function cycleRange() {
  const low = Math.min(chosen.first, chosen.last);
  const high = Math.max(chosen.first, chosen.last);
  if (high === low) {
    say('choose a range of colours first: click one, shift-click another');
    return;
  }
  const delay = Math.max(0, Math.min(255, Math.round(Number($('cycle-delay').value) || 0)));
  const name = scriptName();
  const script = files.text(studio.files.get(name) || new Uint8Array());
  let out = `{cycle ${low} ${high + 1} ${delay}}` + script;
  const at = out.lastIndexOf('{restart}');
  if (at >= 0) out = out.slice(0, at) + '{drop}' + out.slice(at);
  edit('cycle', () => studio.files.set(name, files.utf8(out)));
}

function bindPalette() {
  $('gradient').addEventListener('click', gradient);
  $('cycle').addEventListener('click', cycleRange);
  for (const [c, id] of ['colour-r', 'colour-g', 'colour-b'].entries()) {
    $(id).addEventListener('change', () => {
      if (!palette) return;
      const v = Math.max(0, Math.min(63, Math.round(Number($(id).value) || 0)));
      const values = palette.slice();
      values[3 * chosen.last + c] = v;
      setPalette(values);
    });
  }
}

// --- pictures, shows and projects from outside

// A dropped picture: an indexed PNG's bytes as they are where `ownPalette`, else its colours,
// as the browser draws it at the show's 320 × 200.
async function decodePicture(file, ownPalette) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (ownPalette && files.pngColourType(bytes) === 3) return { indexed: bytes };
  let image;
  try {
    image = await createImageBitmap(file);
  } catch {
    throw new Error(`${file.name}: the browser cannot read it as a picture (PNG, GIF or JPEG)`);
  }
  const canvas = new OffscreenCanvas(320, 200);
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0, 320, 200);  // the show's picture is 320 × 200, shown at 4:3
  return { rgba: context.getImageData(0, 0, 320, 200).data };
}

// A picture for the show, as the Colours choice says: an indexed PNG with its own palette (any
// other picture mapped onto the show's palette by colour), every picture mapped onto the show's
// palette, or a palette made from the picture by the engine, as `showtool picture` makes it.
async function takePicture(file) {
  const name = pictureName();
  const choice = $('picture-colours').value;
  let picture;
  try {
    picture = await decodePicture(file, choice === 'own');
  } catch (e) {
    say(e.message);
    return;
  }
  if (picture.indexed) {
    edit('picture', () => studio.files.set(name, picture.indexed));
    return;
  }
  if (!studio.good) {
    say(`${file.name}: the project must build once before a picture can take its colours`);
    return;
  }
  if (choice === 'make') {
    await makePicture(file.name, picture.rgba);
    return;
  }
  const exe = studio.good;
  const status = withMemory([exe, picture.rgba, name], (e, p, n) =>
    engine._sp_studio_map_picture(e, exe.length, p, 320, 200, n));
  const text = engineText().trim();
  if (status !== 0) {
    say(text);
    return;
  }
  const png = await files.recompressPng(engineResult(), crc32);
  edit('picture', () => studio.files.set(name, png));
  if (text) say(text.split('\n')[0]);
}

// The project's picture and palette made from RGBA pixels (320 × 200) by the engine: the files it
// gives back replace the project's.
async function makePicture(source, rgba) {
  await studio.settled();  // the engine holds one set of inflated PNGs: the build's are done
  const entries = [...studio.files];
  await giveInflated(entries);
  const started = performance.now();
  const input = bundle(entries);
  const status = withMemory([input, rgba, source], (b, p, n) =>
    engine._sp_studio_make_picture(b, input.length, p, 320, 200, n));
  studio.pictureMilliseconds.push(performance.now() - started);
  const text = engineText().trim();
  if (status !== 0) {
    say(text);
    return;
  }
  const made = [];
  for (const [n, content] of unbundle(engineResult())) {
    made.push([n, files.isPng(content) ? await files.recompressPng(content, crc32) : content]);
  }
  edit('picture', () => {
    for (const [n, content] of made) studio.files.set(n, content);
  });
  say(text);
}

async function openFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const base = file.name.replace(/\.[^.]*$/, '') || 'show';
  try {
    if (bytes[0] === 0x50 && bytes[1] === 0x4B) {
      const entries = files.projectOfArchive(await files.readZip(bytes, file.name, crc32), file.name);
      replaceProject(base, entries);
      return;
    }
    const status = withMemory([bytes, file.name], (b, n) => engine._sp_studio_extract(b, bytes.length, n));
    if (status !== 0) throw new Error(engineText().trim());
    const entries = [];
    for (const [name, content] of unbundle(engineResult())) {
      entries.push([name, files.isPng(content) ? await files.recompressPng(content, crc32) : content]);
    }
    replaceProject(base, entries);
  } catch (e) {
    say(e.message);
  }
}

async function openFolder(list) {
  const all = [];
  for (const file of list) all.push([file.webkitRelativePath || file.name, new Uint8Array(await file.arrayBuffer())]);
  const top = (all[0] && all[0][0].split('/')[0]) || 'project';
  try {
    replaceProject(top, files.projectOfArchive(all, top));
  } catch (e) {
    say(e.message);
  }
}

async function newFromExample(name) {
  const response = await fetch(`example-${name}.zip`);
  if (!response.ok) throw new Error(`example-${name}.zip: HTTP ${response.status}`);
  const bytes = new Uint8Array(await response.arrayBuffer());
  replaceProject(name, files.projectOfArchive(await files.readZip(bytes, `example-${name}.zip`, crc32), name));
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

async function projectZip() {
  const folder = (studio.name || 'show').replace(/[^A-Za-z0-9_.-]/g, '_');
  return files.writeZip([...studio.files], folder, crc32);
}
studio.projectZip = projectZip;
// The number of the frame the preview shows.
studio.frame = () => player.frameNumber();
// Resolves when every build asked for so far is done.
studio.settled = async () => {
  while (building) await building;
};

// --- the page

function selectTab(name) {
  for (const tab of document.querySelectorAll('[role=tab]')) {
    const on = tab.id === `tab-${name}`;
    tab.setAttribute('aria-selected', String(on));
    $(tab.getAttribute('aria-controls')).hidden = !on;
  }
}

function fitScreen() {
  const canvas = $('screen');
  const rect = canvas.getBoundingClientRect();
  const width = Math.max(1, Math.floor(rect.width * devicePixelRatio));
  player.setCanvasSize(width, Math.floor((width * 3) / 4));
}

// A file for `take`: chosen with the button `button` (through its hidden file input `input`), or
// dropped onto the pane `pane` where there is one.
function bindFileChoice(button, input, pane, take) {
  $(button).addEventListener('click', () => $(input).click());
  $(input).addEventListener('change', () => {
    const [file] = $(input).files;
    if (file) take(file);
    $(input).value = '';
  });
  if (!pane) return;
  const target = $(pane);
  target.addEventListener('dragover', (event) => {
    event.preventDefault();
    target.classList.add('dragging');
  });
  target.addEventListener('dragleave', () => target.classList.remove('dragging'));
  target.addEventListener('drop', (event) => {
    event.preventDefault();
    target.classList.remove('dragging');
    const [file] = event.dataTransfer.files;
    if (file) take(file);
  });
}

function bindPage() {
  for (const tab of document.querySelectorAll('[role=tab]')) {
    tab.addEventListener('click', () => selectTab(tab.id.slice(4)));
  }
  bindTextBox('script');
  bindTextBox('toml');
  bindPalette();
  bindPath();
  bindEffects();
  bindEndScreen();
  bindFont();
  $('new').addEventListener('click', () => newFromExample($('example').value).catch((e) => say(e.message)));
  bindFileChoice('open', 'open-file', null, openFile);
  $('open-folder').addEventListener('click', () => $('open-folder-input').click());
  $('open-folder-input').addEventListener('change', () => {
    openFolder([...$('open-folder-input').files]);
    $('open-folder-input').value = '';
  });
  bindFileChoice('picture-open', 'picture-file', 'pane-picture', takePicture);
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  document.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== 'z') return;
    if (event.target instanceof HTMLTextAreaElement || event.target instanceof HTMLInputElement) {
      // The history of the project, not the text box's own: every edit is a step of it.
    }
    event.preventDefault();
    if (event.shiftKey) redo(); else undo();
  });
  $('download-show').addEventListener('click', () => {
    if (studio.good) download(studio.good, showFileName(), 'application/octet-stream');
  });
  $('download-project').addEventListener('click', async () => {
    download(await projectZip(), `${(studio.name || 'show').replace(/[^A-Za-z0-9_.-]/g, '_')}.zip`, 'application/zip');
  });
  $('play').addEventListener('click', () => {
    paused = !paused;
    $('play').textContent = paused ? 'Play' : 'Pause';
    if (ended) {
      playFrom(0);
    } else if (paused) {
      player.pause();
    } else {
      player.resume();
    }
  });
  $('step').addEventListener('click', () => {
    if (!paused) {
      paused = true;
      $('play').textContent = 'Play';
      player.pause();
    }
    player.step();
  });
  // A seek keeps the keys pressed so far; From the start plays without them.
  const seek = (frame) => playFrom(Math.max(0, frame), { keepKeys: true });
  $('back').addEventListener('click', () => seek(currentFrame() - 70));
  $('forward').addEventListener('click', () => seek(currentFrame() + 70));
  $('restart').addEventListener('click', () => playFrom(0));
  $('frame').addEventListener('change', () => seek(Math.round(Number($('frame').value) || 0)));
  const screen = $('screen');
  screen.addEventListener('keydown', (event) => {
    const name = keyOf(event);
    if (name && player.key(name, true)) event.preventDefault();
  });
  screen.addEventListener('keyup', (event) => {
    const name = keyOf(event);
    if (name && player.key(name, false)) event.preventDefault();
  });
  new ResizeObserver(fitScreen).observe(screen);
  const tick = () => {
    if (document.activeElement !== $('frame')) $('frame').value = player.frameNumber();
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

async function start() {
  player = new Player($('screen'));
  engine = await makeEngine({ spFont: fontRasterizer });
  await player.load();
  bindPage();
  fitScreen();
  let stored;
  try {
    stored = await files.loadStored();
  } catch {
    stored = undefined;
  }
  if (stored && stored.files && stored.files.length) {
    studio.name = stored.name;
    studio.files = new Map(stored.files);
    await restoreFont(stored.font);
    changed({ fresh: true });
  } else {
    await newFromExample('demo');
    undoStack.length = 0;
    changed({ fresh: true });
  }
  await building;
}

// Offline once loaded: the service worker keeps the site's files (where the page is served
// over HTTP(S): a file: page has none).
if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
  navigator.serviceWorker.register('studio-offline.js').catch((e) => console.warn('studio: offline copy:', e.message));
}

studio.ready = start();
studio.ready.catch((e) => say(`the studio could not start: ${e.message}`));
