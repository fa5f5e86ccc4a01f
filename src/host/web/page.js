// The page around one <show-player>: the show's name, a show of the visitor's own (picked or
// dropped), ?show=URL, fullscreen, the exit text, and window.showplayer for tests and scripts.
// Nothing the visitor loads leaves the browser.
import './show-player.js';

const $ = (id) => document.getElementById(id);
const player = $('player');

function update() {
  const state = player.state;
  $('show-name').textContent = player.showName + (state === 'refused' ? ' (refused)' : '');
  // What the show printed, below the first screenful, to read or copy.
  $('after').hidden = state !== 'ended' || player.exitText === '';
  $('exit-text').textContent = $('after').hidden ? '' : player.exitText;
}
player.addEventListener('statechange', update);

// A show of the visitor's own is played at once, in place of the one before.
async function openFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (await player.open(bytes, file.name)) player.play();
}

$('open').addEventListener('click', () => $('file').click());
$('file').addEventListener('change', (event) => {
  const file = event.target.files[0];
  if (file) openFile(file);
  event.target.value = '';
});
$('fullscreen').addEventListener('click', () => player.toggleFullscreen());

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

// ?show=URL: a show beside the page (or on a site that allows it), with its start screen.
const url = new URLSearchParams(location.search).get('show');
if (url) player.src = url;
update();
player.prepare();

// The script interface: run() plays a show headless and resolves to its frame trace, frame() is
// the composed frame last presented; play() and stop() drive the page's player.
window.showplayer = {
  get ready() { return player.player.load().then(() => undefined); },
  run: (options) => player.player.run(options),
  frame: () => player.player.frame(),
  play: (options) => player.play(options),
  stop: () => player.stop(),
};
