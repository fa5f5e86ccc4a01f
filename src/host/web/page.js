// The page's script, after emscripten's loader in showplayer.js: the canvas, the keys, the
// buttons, the visitor's shows, and window.showplayer for tests and embedders. The show logic
// runs in the .wasm; this script only moves bytes and pixels. Nothing the visitor loads leaves
// the browser.
(function () {
  'use strict';

  // KeyboardEvent.code to the emulated keyboard's key names (the names of --keys). F11 and F12
  // stay with the browser, as they stay with the host in the window.
  const KEY_NAMES = {
    Escape: 'esc', Minus: 'minus', Equal: 'equals', Backspace: 'backspace', Tab: 'tab',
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

  const BUILTIN_NAME = '';  // the core names the built-in show DEMO
  const DEFAULT_FRAMES = 42000;

  let ready;
  const whenReady = new Promise((resolve) => { ready = resolve; });
  Module['onRuntimeInitialized'] = () => ready();

  // The current show: its bytes and its file name ('' for the built-in one).
  let current = null;
  let playing = null;  // the promise of the play in progress
  let context = null;
  let image = null;

  const $ = (id) => document.getElementById(id);

  function setState(state) {
    document.body.dataset.state = state;
  }

  // Copies bytes (or a string, as UTF-8 with its NUL) into the module's memory for the length of
  // `use`. The exports are called straight, not through ccall: ccall waits for whatever Asyncify
  // has suspended (the play) when there is something, and would take the play's end for its own.
  function withMemory(values, use) {
    const pointers = values.map((value) => {
      if (typeof value === 'string') {
        const size = lengthBytesUTF8(value) + 1;
        const pointer = Module._malloc(size);
        stringToUTF8(value, pointer, size);
        return pointer;
      }
      const pointer = Module._malloc(Math.max(value.length, 1));
      HEAPU8.set(value, pointer);
      return pointer;
    });
    try {
      return use.apply(null, pointers);
    } finally {
      pointers.forEach((pointer) => Module._free(pointer));
    }
  }

  function builtinShow() {
    const pointer = Module._sp_builtin_show();
    return HEAPU8.slice(pointer, pointer + Module._sp_builtin_show_size());
  }

  function text() {
    return UTF8ToString(Module._sp_text());
  }

  // --- the canvas

  Module['spPresent'] = (rgba, width, height) => {
    const canvas = $('screen-canvas');
    if (canvas.width !== width || canvas.height !== height) return;  // a layout is on its way
    if (!image || image.width !== width || image.height !== height) {
      image = context.createImageData(width, height);
    }
    image.data.set(rgba);
    context.putImageData(image, 0, 0);
  };

  // The canvas at the page's width (in fullscreen, the largest 4:3 that fits the screen), its
  // backing store in device pixels so that every pixel the scaler makes is one pixel shown.
  function layout() {
    const canvas = $('screen-canvas');
    const box = $('screen');
    const ratio = window.devicePixelRatio || 1;
    let cssWidth = box.clientWidth;
    if (document.fullscreenElement === box) {
      cssWidth = Math.min(window.innerWidth, (window.innerHeight * 4) / 3);
    }
    const width = Math.max(1, Math.floor(cssWidth * ratio));
    const height = Math.max(1, Math.floor((width * 3) / 4));
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      Module._sp_set_canvas(width, height);
    }
  }

  // --- fullscreen: the Keyboard Lock API keeps Esc for the show where the browser has it;
  // elsewhere Esc leaves fullscreen and the on-screen Esc button ends the show.
  async function toggleFullscreen() {
    const box = $('screen');
    try {
      if (document.fullscreenElement) {
        await document.exitFullscreen();
        return;
      }
      if (!box.requestFullscreen) return;
      await box.requestFullscreen();
    } catch (e) {
      return;  // the browser said no (not from a click, or not allowed in a frame)
    }
    if (navigator.keyboard && navigator.keyboard.lock) {
      try {
        await navigator.keyboard.lock(['Escape']);
      } catch (e) {
        // Not granted: Esc leaves fullscreen as usual.
      }
    }
  }

  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) {
      navigator.keyboard.unlock();
    }
    layout();
  });

  // --- keys

  function sendKey(name, press) {
    return withMemory([name], (pointer) => Module._sp_key(pointer, press ? 1 : 0)) === 1;
  }

  function onKey(event) {
    if (!playing) return;
    const name = KEY_NAMES[event.code];
    if (!name || event.ctrlKey || event.metaKey) return;  // the browser's own shortcuts stay
    // The show gets the key; the page does not scroll for it. F1 to F10 reach the browser too
    // (F5 still reloads).
    if (sendKey(name, event.type === 'keydown') && !/^F\d+$/.test(event.code)) event.preventDefault();
  }

  // --- shows

  function showProblems(lines) {
    const box = $('problems');
    box.textContent = lines;
    box.hidden = lines === '';
  }

  // Makes `bytes` the current show; a refused one lists its problems, one per line.
  function load(bytes, name) {
    const status = withMemory([bytes, name], (show, file) => Module._sp_check(show, bytes.length, file));
    showProblems(text());
    $('exit-text').hidden = true;
    if (status !== 0) {
      current = null;
      $('show-name').textContent = name + ' (refused)';
      setState('refused');
      return false;
    }
    current = { bytes, name };
    $('show-name').textContent = name === BUILTIN_NAME ? 'the built-in show' : name;
    withMemory([name], (file) => Module._sp_show_start(file));
    setState('ready');
    return true;
  }

  async function stop() {
    if (!playing) return;
    Module._sp_quit();
    await playing;
  }

  async function play() {
    await stop();
    if (!current) return;
    const bytes = current.bytes;
    const name = current.name;
    $('exit-text').hidden = true;
    setState('playing');
    $('screen').focus();
    const pointer = Module._malloc(Math.max(bytes.length, 1));
    HEAPU8.set(bytes, pointer);
    let done;
    playing = new Promise((resolve) => { done = resolve; });
    try {
      const status = await Module.ccall('sp_play', 'number', ['number', 'number', 'string'],
        [pointer, bytes.length, name], { async: true });
      if (status === 3) {
        showProblems(text());
        setState('refused');
      } else {
        if (status === 0) {
          $('exit-text').textContent = text();
          $('exit-text').hidden = false;
        }
        setState('ended');
      }
    } finally {
      Module._free(pointer);
      playing = null;
      done();
    }
  }

  async function openFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    await stop();
    if (load(bytes, file.name)) play();
  }

  async function openUrl(url) {
    const name = decodeURIComponent(new URL(url, location.href).pathname.split('/').pop() || url);
    let bytes;
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error('HTTP ' + response.status + ' ' + response.statusText);
      bytes = new Uint8Array(await response.arrayBuffer());
    } catch (e) {
      showProblems(url + ': cannot load: ' + e.message + '\n');
      setState('refused');
      return;
    }
    load(bytes, name);
  }

  // --- the script interface

  // Plays a show headless and resolves to its frame trace, as `showplayer --headless --trace`.
  async function run(options) {
    options = options || {};
    await whenReady;
    const show = options.show === undefined ? builtinShow() : options.show;
    if (!(show instanceof Uint8Array)) throw new TypeError('show: a Uint8Array');
    const name = options.name === undefined ? BUILTIN_NAME : String(options.name);
    const keys = options.keys === undefined ? '' : String(options.keys);
    const frames = options.frames === undefined ? DEFAULT_FRAMES : options.frames;
    if (!Number.isInteger(frames) || frames < 0 || frames > 0xFFFFFFFF) {
      throw new RangeError('frames: a whole number from 0 to 4294967295, not ' + frames);
    }
    const status = withMemory([show, name, keys], (bytes, file, list) =>
      Module._sp_run(bytes, show.length, file, list, frames));
    const result = text();
    if (status !== 0) {
      const error = new Error(result.trimEnd());
      error.status = status;
      throw error;
    }
    return result;
  }

  // The composed frame last presented (320 × 400 or 720 × 400), as RGBA, with its number (the
  // final text screen has the number of frames presented).
  function frame() {
    const width = Module._sp_frame_width();
    const height = Module._sp_frame_height();
    if (width === 0) return null;
    const pointer = Module._sp_frame();
    const data = new Uint8ClampedArray(HEAPU8.slice(pointer, pointer + width * height * 4).buffer);
    return { width: width, height: height, data: data, number: Module._sp_frame_number() >>> 0 };
  }

  window.showplayer = { ready: whenReady, run, frame, play, stop };

  // --- the page

  function start() {
    const canvas = $('screen-canvas');
    context = canvas.getContext('2d');
    new ResizeObserver(layout).observe($('screen'));
    window.addEventListener('resize', layout);
    layout();

    $('play').addEventListener('click', play);
    $('play-again').addEventListener('click', play);
    $('fullscreen').addEventListener('click', toggleFullscreen);
    canvas.addEventListener('dblclick', toggleFullscreen);
    $('esc').addEventListener('click', () => {
      if (sendKey('esc', true)) sendKey('esc', false);
      $('screen').focus();
    });
    document.addEventListener('keydown', onKey);
    document.addEventListener('keyup', onKey);

    $('file').addEventListener('change', (event) => {
      const file = event.target.files[0];
      if (file) openFile(file);
      event.target.value = '';
    });
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      document.body.classList.remove('dragging');
      const file = event.dataTransfer.files[0];
      if (file) openFile(file);
    });

    const url = new URLSearchParams(location.search).get('show');
    if (url) {
      openUrl(url);
    } else {
      load(builtinShow(), BUILTIN_NAME);
    }
  }

  whenReady.then(() => {
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', start);
    } else {
      start();
    }
  });
})();
