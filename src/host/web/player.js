// The show player on a canvas, for any page: <show-player> (show-player.js) is built on it, and
// so is a page that brings its own controls. Each Player has an engine of its own (the show logic
// and the emulated PC as WebAssembly, showplayer.wasm), made when it is first needed, so players
// share nothing but the engine's compiled code and a page loads nothing for a player that never
// plays. The show logic runs in the engine; this module moves bytes and pixels.
//
//   const player = new Player(canvas);
//   const { ok, text } = await player.open(bytes, 'intro.exe');  // the start screen, or problems
//   const result = await player.play();  // resolves when the show has ended or was stopped
//   player.key('esc', true);             // a key of the emulated keyboard, pressed or released
//
// Nothing a visitor loads leaves the browser.

const ENGINE_SCRIPT = new URL('./showplayer.js', import.meta.url);
const ENGINE_CODE = new URL('./showplayer.wasm', import.meta.url);

// KeyboardEvent.code to the emulated keyboard's key names (the names of --keys). Tab stays with
// the page, which moves the focus with it; F11 and F12 stay with the browser, as they stay with
// the host in the window.
export const KEY_NAMES = {
  Escape: 'esc', Minus: 'minus', Equal: 'equals', Backspace: 'backspace',
  BracketLeft: 'lbracket', BracketRight: 'rbracket', Enter: 'enter', ControlLeft: 'lctrl',
  Semicolon: 'semicolon', Quote: 'quote', Backquote: 'backquote', ShiftLeft: 'lshift',
  Backslash: 'backslash', Comma: 'comma', Period: 'period', Slash: 'slash', ShiftRight: 'rshift',
  NumpadMultiply: 'kp-multiply', AltLeft: 'lalt', Space: 'space', CapsLock: 'capslock',
  NumLock: 'numlock', ScrollLock: 'scrolllock', NumpadSubtract: 'kp-minus', NumpadAdd: 'kp-plus',
  NumpadDecimal: 'kp-period', NumpadEnter: 'kp-enter', ControlRight: 'rctrl',
  NumpadDivide: 'kp-divide', AltRight: 'ralt', Home: 'home', ArrowUp: 'up', PageUp: 'pgup',
  ArrowLeft: 'left', ArrowRight: 'right', End: 'end', ArrowDown: 'down', PageDown: 'pgdn',
  Insert: 'insert', Delete: 'delete', Pause: 'pause',
};
for (let i = 0; i <= 9; ++i) {
  KEY_NAMES['Digit' + i] = String(i);
  KEY_NAMES['Numpad' + i] = 'kp' + i;
}
for (let c = 'a'.charCodeAt(0); c <= 'z'.charCodeAt(0); ++c) {
  KEY_NAMES['Key' + String.fromCharCode(c).toUpperCase()] = String.fromCharCode(c);
}
for (let i = 1; i <= 10; ++i) KEY_NAMES['F' + i] = 'f' + i;

// The emulated key of a keyboard event, or undefined: the browser's own shortcuts (with Ctrl or
// the system key) stay with the browser.
export function keyOf(event) {
  if (event.ctrlKey || event.metaKey) return undefined;
  return KEY_NAMES[event.code];
}

// The names run() and play() give the built-in show: the core names it DEMO.
const BUILTIN_NAME = '';

// What the engine's calls return, as the native player's exit statuses.
const EXIT_OK = 0;
const EXIT_STOPPED = 1;
const EXIT_MALFORMED = 3;

// The engine's code, fetched and compiled once for the page whatever the number of players; a
// failure is tried again at the next need. Compiled from its bytes, so that a server need not
// know the type of a .wasm.
let engineCode = null;
function compileEngine() {
  if (!engineCode) {
    engineCode = (async () => {
      const code = fetch(ENGINE_CODE).then(async (response) => {
        if (!response.ok) throw new Error(`${ENGINE_CODE}: HTTP ${response.status} ${response.statusText}`);
        return WebAssembly.compile(await response.arrayBuffer());
      });
      const [script, module] = await Promise.all([import(ENGINE_SCRIPT.href), code]);
      return { create: script.default, module };
    })();
    engineCode.catch(() => { engineCode = null; });
  }
  return engineCode;
}

// Copies bytes (or a string, as UTF-8 with its NUL) into `engine`'s memory for the length of
// `use`. The exports are called straight, not through ccall: ccall waits for whatever Asyncify
// has suspended (the play) when there is something, and would take the play's end for its own.
export function withEngineMemory(engine, values, use) {
  const pointers = values.map((value) => {
    if (typeof value === 'string') {
      const size = engine.lengthBytesUTF8(value) + 1;
      const pointer = engine._malloc(size);
      engine.stringToUTF8(value, pointer, size);
      return pointer;
    }
    const pointer = engine._malloc(Math.max(value.length, 1));
    engine.HEAPU8.set(value, pointer);
    return pointer;
  });
  try {
    return use(...pointers);
  } finally {
    pointers.forEach((pointer) => engine._free(pointer));
  }
}

// An engine of its own for a page that calls its exports itself (the studio's builder), with no
// canvas: it never plays. `options` go to the engine's module (the studio's font, spFont).
export async function makeEngine(options = {}) {
  const { create, module } = await compileEngine();
  return create({
    ...options,
    instantiateWasm: (imports, done) => {
      WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
      return {};
    },
    spPresent: () => {},
    spStats: { pictures: 0, busy: 0, since: null },
    print: () => {},
    printErr: (text) => console.warn('showplayer:', text),
  });
}

export class Player {
  // `canvas`: where the show is drawn, in its backing store's pixels (setCanvasSize).
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.engine = null;
    this.engineReady = null;
    this.image = null;
    this.show = null;  // the show opened: { bytes, name }
    this.playing = null;  // the promise of the play in progress
    // Pictures drawn into the canvas, and the milliseconds of the page's thread that the plays
    // took between their waits for the display (the emulation, the painting, the drawing).
    this.stats = { pictures: 0, busy: 0, since: null };
    this.clear();
  }

  // Makes the engine (once) and resolves when it is ready.
  load() {
    if (!this.engineReady) {
      this.engineReady = (async () => {
        const { create, module } = await compileEngine();
        let failed;
        const failure = new Promise((resolve, reject) => { failed = reject; });
        const engine = create({
          instantiateWasm: (imports, done) => {
            WebAssembly.instantiate(module, imports).then((instance) => done(instance, module), failed);
            return {};
          },
          spPresent: (pixels, width, height, rects, count) => this.present(pixels, width, height, rects, count),
          spStats: this.stats,
          print: () => {},
          printErr: (text) => console.warn('showplayer:', text),
        });
        this.engine = await Promise.race([engine, failure]);
        this.engine._sp_set_canvas(this.canvas.width, this.canvas.height);
        return this.engine;
      })();
      this.engineReady.catch(() => { this.engineReady = null; });
    }
    return this.engineReady;
  }

  // The canvas's backing store, in device pixels; what it shows is drawn again at that size.
  setCanvasSize(width, height) {
    const canvas = this.canvas;
    if (canvas.width === width && canvas.height === height) return;
    canvas.width = width;
    canvas.height = height;
    this.image = null;
    if (this.engine) {
      this.engine._sp_set_canvas(width, height);
    } else {
      this.clear();
    }
  }

  // A black canvas; the engine forgets the frame it showed.
  clear() {
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, this.canvas.width, this.canvas.height);
    if (this.engine) this.engine._sp_clear();
  }

  // The engine painted the canvas's pixels in its memory; `rects` (x, y, width, height each) are
  // the parts that changed.
  present(pixels, width, height, rects, count) {
    if (this.canvas.width !== width || this.canvas.height !== height) return;  // a new size is on its way
    const buffer = this.engine.HEAPU8.buffer;
    if (!this.image || this.image.data.buffer !== buffer || this.image.data.byteOffset !== pixels) {
      this.image = new ImageData(new Uint8ClampedArray(buffer, pixels, width * height * 4), width, height);
    }
    const parts = new Int32Array(buffer, rects, count * 4);
    for (let i = 0; i < count * 4; i += 4) {
      this.context.putImageData(this.image, 0, 0, parts[i], parts[i + 1], parts[i + 2], parts[i + 3]);
    }
    ++this.stats.pictures;
  }

  // Bytes or strings in the engine's memory for the length of `use` (see withEngineMemory).
  withMemory(values, use) {
    return withEngineMemory(this.engine, values, use);
  }

  text(pointer) {
    return this.engine.UTF8ToString(pointer === undefined ? this.engine._sp_text() : pointer);
  }

  // The built-in show's bytes.
  async builtinShow() {
    const engine = await this.load();
    const pointer = engine._sp_builtin_show();
    return engine.HEAPU8.slice(pointer, pointer + engine._sp_builtin_show_size());
  }

  // Makes `bytes` (the built-in show without them) the show to play, under the file name `name`.
  // Resolves to { ok, text }: a show the player refuses has ok false and its problems in text, one
  // per line, as `showtool check` words them (a show it plays may have warnings there). A show it
  // plays is shown as DOS leaves the screen for it; a refused one leaves the canvas black.
  async open(bytes, name) {
    await this.stop();
    await this.load();
    if (bytes === undefined) {
      bytes = await this.builtinShow();
      name = BUILTIN_NAME;
    }
    name = name === undefined ? BUILTIN_NAME : String(name);
    const status = this.withMemory([bytes, name], (show, file) =>
      this.engine._sp_check(show, bytes.length, file));
    const text = this.text();
    if (status !== EXIT_OK) {
      this.show = null;
      this.clear();
      return { ok: false, text };
    }
    this.show = { bytes, name };
    this.withMemory([name], (file) => this.engine._sp_show_start(file));
    return { ok: true, text };
  }

  // Plays the show opened in real time, until it ends or stop(). Resolves to { status, text }:
  // 'ended' with the exit text, 'stopped', or 'refused' with the reason, and the keys that reached
  // the show as a --keys list (keys). With `record`, also the play's frame trace (trace): a
  // headless run with those keys gives that trace. With `from`, the frames before it play unseen
  // (as fast as the engine goes) and the play is shown from that frame on; `paused` holds that
  // frame until resume() or step(); `keepKeys` presses the keys of the play before at the frames
  // up to `from` again, at the frames they reached it.
  async play({ record = false, from = 0, paused = false, keepKeys = false } = {}) {
    await this.stop();
    if (!this.show) throw new Error('no show is open');
    const engine = this.engine;
    const { bytes, name } = this.show;
    const pointer = engine._malloc(Math.max(bytes.length, 1));
    engine.HEAPU8.set(bytes, pointer);
    let done;
    this.playing = new Promise((resolve) => { done = resolve; });
    this.stats.since = null;
    try {
      const status = await engine.ccall('sp_play', 'number',
        ['number', 'number', 'string', 'number', 'number', 'number', 'number'],
        [pointer, bytes.length, name, record ? 1 : 0, from >>> 0, paused ? 1 : 0, keepKeys ? 1 : 0], { async: true });
      const result = { status: 'stopped', text: '', keys: this.text(engine._sp_played_keys()) };
      if (status === EXIT_OK) {
        result.status = 'ended';
        result.text = this.text();
      } else if (status === EXIT_MALFORMED) {
        result.status = 'refused';
        result.text = this.text();
        this.clear();
      } else if (status !== EXIT_STOPPED) {
        throw new Error(`the engine ended the play with status ${status}`);
      }
      if (record) result.trace = this.text(engine._sp_played_trace());
      engine._free(pointer);
      return result;
    } catch (e) {
      // A fault inside the engine (a trap) leaves its memory as it was at the fault: the next
      // need makes a new one.
      if (this.engine === engine) {
        this.engine = null;
        this.engineReady = null;
        this.show = null;
      }
      throw e;
    } finally {
      this.playing = null;
      done();
    }
  }

  // Stops the play in progress, if any, and resolves when it has stopped.
  async stop() {
    if (!this.playing) return;
    this.engine._sp_quit();
    await this.playing;
  }

  // Holds the play at its frame, or lets it go on; a step shows the next frame of a held play.
  pause() {
    if (this.playing) this.engine._sp_pause(1);
  }

  resume() {
    if (this.playing) this.engine._sp_pause(0);
  }

  step() {
    if (this.playing) this.engine._sp_step();
  }

  // The number of the frame last shown.
  frameNumber() {
    return this.engine ? this.engine._sp_frame_number() >>> 0 : 0;
  }

  // Presses (or releases) a key of the emulated keyboard during a play: true when it went to the
  // show, false when nothing plays or the name is no key's.
  key(name, press) {
    if (!this.playing) return false;
    return this.withMemory([name], (pointer) => this.engine._sp_key(pointer, press ? 1 : 0)) === 1;
  }

  // Plays a show headless and resolves to its frame trace, as `showplayer --headless --trace`:
  // `show` a Uint8Array (the built-in show when absent), `name` the file name the DOS prompt takes
  // its name from, `keys` a --keys list, `frames` a frame limit (the native player's when absent).
  // A refused show or a wrong key list rejects, with the reason as the message and `status` 3 or 2.
  async run(options = {}) {
    const engine = await this.load();
    const show = options.show === undefined ? await this.builtinShow() : options.show;
    if (!(show instanceof Uint8Array)) throw new TypeError('show: a Uint8Array');
    const name = options.name === undefined ? BUILTIN_NAME : String(options.name);
    const keys = options.keys === undefined ? '' : String(options.keys);
    const frames = options.frames === undefined ? engine._sp_default_frame_limit() >>> 0 : options.frames;
    if (!Number.isInteger(frames) || frames < 0 || frames > 0xFFFFFFFF) {
      throw new RangeError('frames: a whole number from 0 to 4294967295, not ' + frames);
    }
    const status = this.withMemory([show, name, keys], (bytes, file, list) =>
      engine._sp_run(bytes, show.length, file, list, frames));
    const result = this.text();
    if (status !== EXIT_OK) {
      const error = new Error(result.trimEnd());
      error.status = status;
      throw error;
    }
    return result;
  }

  // The composed frame last presented (320 × 400 or 720 × 400) as RGBA, with its number (the
  // final text screen has the number of frames presented); null when there is none.
  frame() {
    const engine = this.engine;
    if (!engine) return null;
    const width = engine._sp_frame_width();
    const height = engine._sp_frame_height();
    if (width === 0) return null;
    const pointer = engine._sp_frame();
    const data = new Uint8ClampedArray(engine.HEAPU8.slice(pointer, pointer + width * height * 4).buffer);
    return { width, height, data, number: engine._sp_frame_number() >>> 0 };
  }

  // The engine's memory in bytes (0 before it is made).
  memoryBytes() {
    return this.engine ? this.engine.HEAPU8.buffer.byteLength : 0;
  }
}
