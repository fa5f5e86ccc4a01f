// <show-player>: a show player for any page, one element per show.
//
//   <script type="module" src="show-player.js"></script>
//   <show-player src="intro.exe"></show-player>
//
// Each element has a player of its own (player.js) with its own Play button, and takes the keys
// only while it has the focus. Until Play is pressed it loads nothing: neither the show nor the
// engine, so a page of many players loads only the ones that are played. The picture is the
// largest 4:3 that fits the element (by default as wide as its container, 4:3 high), drawn at
// the screen's own pixel density. What the player refuses, and what fails, is said over the
// picture.
//
// Attributes: src (the show's URL; the built-in show without it), name (the file name the DOS
// prompt and the messages give it; the last part of src by default), preload (load the show and
// the engine at once and show the start screen). Properties: state ('idle', 'loading', 'ready',
// 'playing', 'ended', 'refused', 'failed'), showName, exitText (what the show printed at its
// end), problems (why it was refused or failed), player (the Player), and the methods
// open(bytes, name) (a show the visitor gave), prepare() (what preload does), play(), stop() and
// toggleFullscreen(). Events: 'statechange' and 'showend' (detail: play()'s result with the exit
// text).
import { Player, keyOf } from './player.js';

const STYLE = `
  :host {
    display: block; position: relative; aspect-ratio: 4 / 3; max-width: 100%; overflow: hidden;
    background: var(--show-player-background, #000); color: #eee;
    font: 15px/1.4 system-ui, sans-serif; -webkit-tap-highlight-color: transparent;
  }
  :host(:focus) { outline: none; }
  :host(:fullscreen) { background: #000; }
  .picture { position: absolute; background: #000; container-type: size; }
  :host(:focus-visible) .picture { outline: 3px solid #8af; outline-offset: -3px; }
  canvas { display: block; width: 100%; height: 100%; image-rendering: pixelated; }
  button {
    font: inherit; line-height: 1.3; white-space: nowrap; color: #eee; background: rgba(40, 40, 40, 0.9);
    border: 1px solid #777; border-radius: 6px; cursor: pointer; touch-action: manipulation;
  }
  button:hover { background: rgba(70, 70, 70, 0.95); }
  button:focus-visible { outline: 3px solid #8af; outline-offset: 2px; }
  .play {
    position: absolute; left: 50%; top: 50%; transform: translate(-50%, -50%);
    font-size: 18px; font-size: clamp(14px, 4cqw, 22px); padding: 0.5em 1.4em;
  }
  :host([data-state=ended]) .play { top: auto; bottom: 4%; transform: translateX(-50%); }
  .esc { position: absolute; right: 8px; bottom: 8px; padding: 4px 12px; opacity: 0.75; }
  .title {
    position: absolute; left: 0; right: 0; top: 22%; text-align: center; padding: 0 1em;
    font-size: 17px; font-size: clamp(14px, 4cqw, 20px); color: #ccc; overflow: hidden; text-overflow: ellipsis;
    white-space: nowrap;
  }
  .message {
    position: absolute; inset: 0; overflow: auto; margin: 0; padding: 12px 14px; box-sizing: border-box;
    background: rgba(50, 16, 16, 0.92); color: #fcc; font: 14px/1.45 ui-monospace, monospace;
    white-space: pre-wrap; overflow-wrap: anywhere;
  }
  .message strong { display: block; font: 600 15px/1.4 system-ui, sans-serif; color: #fff; margin-bottom: 6px; }
  .loading {
    position: absolute; left: 50%; top: 50%; transform: translate(-50%, -50%); white-space: nowrap;
    font-size: 17px; font-size: clamp(14px, 4cqw, 20px); color: #ccc;
  }
  .loading::after { content: ''; animation: dots 1.2s steps(4) infinite; }
  @keyframes dots { 0% { content: ''; } 25% { content: '.'; } 50% { content: '..'; } 75% { content: '...'; } }
  .visually-hidden {
    position: absolute; width: 1px; height: 1px; margin: -1px; padding: 0; overflow: hidden;
    clip: rect(0 0 0 0); white-space: nowrap; border: 0;
  }
  [hidden] { display: none !important; }
`;

const TEMPLATE = `
  <div class="picture" part="picture">
    <canvas part="canvas" role="img"></canvas>
    <div class="title" part="title" aria-hidden="true" hidden></div>
    <div class="loading" part="loading" aria-hidden="true" hidden>Loading</div>
    <div class="message" part="message" role="alert" hidden><strong></strong><span></span></div>
    <button class="play" part="play" type="button" hidden><span aria-hidden="true">▶&#xFE0E; </span><span class="play-text">Play</span></button>
    <button class="esc" part="esc" type="button" title="Sends Esc to the show" hidden>Esc</button>
    <div class="visually-hidden" role="status"></div>
  </div>
`;

// The last part of a URL's path, as a file name.
function fileNameOf(url) {
  try {
    const path = new URL(url, document.baseURI).pathname;
    return decodeURIComponent(path.slice(path.lastIndexOf('/') + 1)) || url;
  } catch (e) {
    return url;
  }
}

// Why a show at `url` could not be fetched, in words for the visitor.
async function fetchProblem(url, error) {
  let target;
  try {
    target = new URL(url, document.baseURI);
  } catch (e) {
    return 'not a URL';
  }
  if (target.origin === location.origin || !/^https?:$/.test(target.protocol)) {
    return error.message;
  }
  // Another site: an answer without its permission is opaque but arrives; no answer at all means
  // the site is out of reach.
  try {
    await fetch(target, { mode: 'no-cors', cache: 'no-store' });
  } catch (e) {
    return `${target.origin} cannot be reached`;
  }
  return `${target.origin} does not allow other sites to load its files (its answer has no ` +
    'Access-Control-Allow-Origin header for this page)';
}

export class ShowPlayerElement extends HTMLElement {
  static get observedAttributes() { return ['src', 'name']; }

  constructor() {
    super();
    const root = this.attachShadow({ mode: 'open' });
    root.innerHTML = `<style>${STYLE}</style>${TEMPLATE}`;
    const $ = (selector) => root.querySelector(selector);
    this.parts = {
      picture: $('.picture'), canvas: $('canvas'), title: $('.title'), loading: $('.loading'),
      message: $('.message'), play: $('.play'), playText: $('.play-text'), esc: $('.esc'),
      status: $('[role=status]'),
    };
    this.player = new Player(this.parts.canvas);
    this._state = 'idle';
    this.given = null;  // a show the page gave with open(): { bytes, name }
    this.preparing = null;
    this.generation = 0;  // a new show makes the results of the old one's loading stale
    this.keysLocked = false;
    this.resolution = null;
    this.exitText = '';
    this.problems = '';

    this.parts.play.addEventListener('click', () => this.play());
    this.parts.esc.addEventListener('click', () => {
      if (this.player.key('esc', true)) this.player.key('esc', false);
      this.focus({ preventScroll: true });
    });
    this.parts.canvas.addEventListener('dblclick', () => this.toggleFullscreen());
    this.addEventListener('keydown', (event) => this.onKey(event));
    this.addEventListener('keyup', (event) => this.onKey(event));
    // Keys held when the picture loses the focus are let go, as the keyboard would.
    this.held = new Set();
    this.addEventListener('blur', () => {
      for (const name of this.held) this.player.key(name, false);
      this.held.clear();
    });
    this.onFullscreenChange = () => {
      if (document.fullscreenElement !== this) this.unlockKeys();
    };
    this.resizeObserver = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1].contentRect;
      this.layout(box.width, box.height);
    });
    // A new pixel density (the window moved to another screen, a zoom) lays the picture out
    // again; the media query of the density now tells of the next change.
    this.onResolutionChange = () => {
      this.layout();
      this.watchResolution();
    };
  }

  watchResolution() {
    if (this.resolution) this.resolution.removeEventListener('change', this.onResolutionChange);
    this.resolution = this.isConnected ? matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`) : null;
    if (this.resolution) this.resolution.addEventListener('change', this.onResolutionChange);
  }

  connectedCallback() {
    if (!this.hasAttribute('role')) this.setAttribute('role', 'group');
    this.resizeObserver.observe(this);
    this.watchResolution();
    document.addEventListener('fullscreenchange', this.onFullscreenChange);
    this.setState(this._state);
    if (this.hasAttribute('preload') && this._state === 'idle') this.prepare();
  }

  disconnectedCallback() {
    this.resizeObserver.disconnect();
    this.watchResolution();
    document.removeEventListener('fullscreenchange', this.onFullscreenChange);
    this.stop();
  }

  attributeChangedCallback(name, before, after) {
    if (before === after) return;
    this.given = null;
    this.reset();
  }

  get src() { return this.getAttribute('src') || ''; }
  set src(value) { this.setAttribute('src', value); }

  get state() { return this._state; }

  // The file name the show is known by: the name attribute, the last part of src, or the name
  // that open() gave; '' for the built-in show.
  get fileName() {
    if (this.given) return this.given.name;
    if (this.hasAttribute('name')) return this.getAttribute('name');
    return this.src ? fileNameOf(this.src) : '';
  }

  // The show's name as the page shows it.
  get showName() {
    return this.fileName || 'the built-in show';
  }

  // A show the visitor gave (a file picked or dropped): stopped what played, then checked, and
  // shown with its start screen or its problems. Resolves to true when it can be played.
  async open(bytes, name) {
    this.given = { bytes, name: String(name) };
    this.reset();
    return this.prepare();
  }

  // Loads the engine and the show, checks the show and shows its start screen. Resolves to true
  // when it can be played.
  prepare() {
    if (this.preparing) return this.preparing;
    if (['ready', 'playing', 'ended'].includes(this._state)) return Promise.resolve(true);
    if (this._state === 'refused') return Promise.resolve(false);
    const generation = this.generation;
    const current = () => generation === this.generation;
    this.preparing = (async () => {
      this.setState('loading');
      let opened;
      try {
        const [, bytes] = await Promise.all([this.player.load(), this.fetchShow()]);
        if (!current()) return false;
        opened = await this.player.open(bytes, this.fileName);
      } catch (e) {
        if (current()) this.fail(e.message, e.heading || 'The player cannot start');
        return false;
      }
      if (!current()) return false;
      const { ok, text } = opened;
      if (!ok) {
        this.refuse(text);
        return false;
      }
      this.setState('ready');
      return true;
    })();
    this.preparing.finally(() => {
      if (current()) this.preparing = null;
    });
    return this.preparing;
  }

  // The show's bytes (undefined for the built-in show); rejects with what went wrong.
  async fetchShow() {
    if (this.given) return this.given.bytes;
    const src = this.src;
    if (!src) return undefined;
    let response;
    try {
      response = await fetch(new URL(src, document.baseURI));
    } catch (e) {
      throw Object.assign(new Error(`${src}: cannot load: ${await fetchProblem(src, e)}`),
        { heading: 'The show cannot be loaded' });
    }
    if (!response.ok) {
      throw Object.assign(new Error(`${src}: cannot load: HTTP ${response.status} ${response.statusText}`.trimEnd()),
        { heading: 'The show cannot be loaded' });
    }
    return new Uint8Array(await response.arrayBuffer());
  }

  // Plays the show (loading it first where needed), until it ends or stop(). Resolves to the
  // player's result (player.js), or null when the show could not be played. `record`: the play's
  // trace and keys as well.
  async play({ record = false } = {}) {
    if (this._state === 'playing') await this.stop();
    if (!(await this.prepare())) return null;
    const generation = this.generation;
    this.exitText = '';
    this.held.clear();
    this.setState('playing');
    this.focus({ preventScroll: true });
    if (document.fullscreenElement === this) this.lockKeys();
    let result;
    try {
      result = await this.player.play({ record });
    } catch (e) {
      if (generation === this.generation) this.fail(e.message, 'The show stopped with a fault');
      return null;
    }
    if (generation !== this.generation) return result;
    this.unlockKeys();
    if (result.status === 'refused') {
      this.refuse(result.text);
    } else {
      this.exitText = result.text;
      this.setState(result.status === 'ended' ? 'ended' : 'ready');
      if (result.status === 'ended') {
        this.dispatchEvent(new CustomEvent('showend', { detail: result }));
      }
    }
    return result;
  }

  // Stops the play in progress; the picture shows where it stopped, and Play plays again.
  async stop() {
    await this.player.stop();
  }

  // Forgets what was loaded for the show (a new src or name): idle again, or loading at once with
  // preload.
  reset() {
    ++this.generation;
    this.preparing = null;
    this.player.stop();
    this.player.clear();
    this.unlockKeys();
    this.exitText = '';
    this.problems = '';
    this.setState('idle');
    if (this.isConnected && (this.hasAttribute('preload') || this.given)) this.prepare();
  }

  refuse(text) {
    this.player.clear();
    this.problems = text;
    this.showMessage(`${this.showName} cannot be played:`, text);
    this.setState('refused');
  }

  fail(text, heading) {
    this.player.clear();
    this.problems = text.endsWith('\n') ? text : text + '\n';
    this.showMessage(heading + ':', this.problems);
    this.setState('failed');
  }

  showMessage(heading, text) {
    const message = this.parts.message;
    message.querySelector('strong').textContent = heading;
    message.querySelector('span').textContent = text;
  }

  setState(state) {
    const before = this._state;
    this._state = state;
    this.dataset.state = state;
    const p = this.parts;
    const name = this.showName;
    p.canvas.setAttribute('aria-label', `The picture of ${name}`);
    if (!this.hasAttribute('aria-label') || this.labelledByUs) {
      this.setAttribute('aria-label', `Show player: ${name}`);
      this.labelledByUs = true;
    }
    p.title.textContent = name;
    p.title.hidden = state !== 'idle';
    p.loading.hidden = state !== 'loading';
    p.message.hidden = state !== 'refused' && state !== 'failed';
    p.play.hidden = !['idle', 'ready', 'ended', 'failed'].includes(state);
    p.playText.textContent = state === 'ended' ? 'Play again' : state === 'failed' ? 'Try again' : 'Play';
    p.esc.hidden = state !== 'playing';
    // The picture is a stop of the Tab key while the show takes keys (with no tabindex the host
    // is none, but its buttons are); the focus it had goes to the Play button then.
    const hadFocus = document.activeElement === this && !this.shadowRoot.activeElement;
    if (state === 'playing') {
      this.tabIndex = 0;
    } else {
      this.removeAttribute('tabindex');
      if (hadFocus && !p.play.hidden) p.play.focus({ preventScroll: true });
    }
    const announcements = {
      loading: `Loading ${name}.`,
      playing: `Playing ${name}. Esc, keypad minus or keypad plus end the show.`,
      ended: `${name} has ended.` + (this.exitText.trim() ? ` It printed: ${this.exitText.trim()}` : ''),
    };
    if (state !== before || state === 'ended') p.status.textContent = announcements[state] || '';
    if (state !== before) this.dispatchEvent(new CustomEvent('statechange', { detail: { state } }));
  }

  // The keys of the focused picture go to the show while it plays; those of its buttons stay
  // with them.
  onKey(event) {
    if (this._state !== 'playing' || event.composedPath()[0] !== this) return;
    const name = keyOf(event);
    if (!name) return;
    const press = event.type === 'keydown';
    if (press) {
      this.held.add(name);
    } else if (!this.held.delete(name)) {
      return;  // a key pressed elsewhere, let go here
    }
    // The show gets the key; the page does not scroll for it. F1 to F10 reach the browser too
    // (F5 still reloads).
    if (this.player.key(name, press) && !/^F\d+$/.test(event.code)) event.preventDefault();
  }

  // Fullscreen, on and off: the Keyboard Lock API keeps Esc for the show while it plays, where
  // the browser has it; elsewhere, and once the show has ended, Esc leaves fullscreen.
  async toggleFullscreen() {
    try {
      if (document.fullscreenElement === this) {
        await document.exitFullscreen();
        return;
      }
      if (!this.requestFullscreen) return;
      await this.requestFullscreen();
    } catch (e) {
      return;  // the browser said no (not from a click, or not allowed in a frame)
    }
    if (this._state === 'playing') this.lockKeys();
  }

  lockKeys() {
    if (!navigator.keyboard || !navigator.keyboard.lock) return;
    this.keysLocked = true;
    navigator.keyboard.lock(['Escape']).catch(() => {
      // Not granted: Esc leaves fullscreen as usual.
    });
  }

  unlockKeys() {
    if (!this.keysLocked) return;
    this.keysLocked = false;
    navigator.keyboard.unlock();
  }

  // The picture: the largest 4:3 that fits the element's box, its canvas in device pixels so
  // that every pixel painted is one pixel shown, placed on whole device pixels.
  layout(width = this.clientWidth, height = this.clientHeight) {
    const ratio = window.devicePixelRatio || 1;
    const css = height > 0 ? Math.min(width, (height * 4) / 3) : width;
    const canvasWidth = Math.max(1, Math.floor(css * ratio + 1e-6));
    const canvasHeight = Math.max(1, Math.floor((canvasWidth * 3) / 4));
    const style = this.parts.picture.style;
    style.width = canvasWidth / ratio + 'px';
    style.height = canvasHeight / ratio + 'px';
    style.left = Math.max(0, Math.round(((width - canvasWidth / ratio) / 2) * ratio)) / ratio + 'px';
    style.top = Math.max(0, Math.round(((height - canvasHeight / ratio) / 2) * ratio)) / ratio + 'px';
    this.player.setCanvasSize(canvasWidth, canvasHeight);
  }
}

if (!customElements.get('show-player')) customElements.define('show-player', ShowPlayerElement);
