// The studio's files: a project as named bytes, .zip archives read and written with our own
// records, PNGs' image data inflated and recompressed, and the project kept in the browser's
// storage. Compression is the browser's own (CompressionStream, DecompressionStream); CRC-32 is
// the engine's.

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export const utf8 = (text) => encoder.encode(text);
export const text = (bytes) => decoder.decode(bytes);

// Bytes through one of the browser's compression streams ('deflate' is zlib's format, PNG's;
// 'deflate-raw' is a zip entry's).
async function through(stream, bytes) {
  const output = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(output).arrayBuffer());
}
export const inflate = (bytes, format) => through(new DecompressionStream(format), bytes);
export const deflate = (bytes, format) => through(new CompressionStream(format), bytes);

const u16 = (b, at) => b[at] | (b[at + 1] << 8);
const u32 = (b, at) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;
const be32 = (b, at) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;

// --- .zip

// The files of a .zip as [name, bytes] pairs (folders left out). A damaged archive, an entry
// compressed by a method other than deflate, or one whose CRC-32 does not match, throws an Error
// naming the archive (`label`) and the entry.
export async function readZip(bytes, label, crc32) {
  let end = -1;
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 0xFFFF); --at) {
    if (u32(bytes, at) === 0x06054B50) {
      end = at;
      break;
    }
  }
  if (end < 0) throw new Error(`${label}: not a .zip archive (no end of its central directory)`);
  const count = u16(bytes, end + 10);
  let at = u32(bytes, end + 16);
  const files = [];
  for (let i = 0; i < count; ++i) {
    if (at + 46 > bytes.length || u32(bytes, at) !== 0x02014B50) {
      throw new Error(`${label}: damaged .zip archive (entry ${i + 1} of its central directory)`);
    }
    const method = u16(bytes, at + 10);
    const crc = u32(bytes, at + 16);
    const compressedSize = u32(bytes, at + 20);
    const size = u32(bytes, at + 24);
    const nameLength = u16(bytes, at + 28);
    const local = u32(bytes, at + 42);
    const name = text(bytes.subarray(at + 46, at + 46 + nameLength));
    at += 46 + nameLength + u16(bytes, at + 30) + u16(bytes, at + 32);
    if (name.endsWith('/')) continue;
    if (local + 30 > bytes.length || u32(bytes, local) !== 0x04034B50) {
      throw new Error(`${label}: damaged .zip archive (the entry of ${name})`);
    }
    const data = local + 30 + u16(bytes, local + 26) + u16(bytes, local + 28);
    const stored = bytes.subarray(data, data + compressedSize);
    let content;
    if (method === 0) {
      content = stored.slice();
    } else if (method === 8) {
      try {
        content = await inflate(stored, 'deflate-raw');
      } catch {
        throw new Error(`${label}: ${name}: damaged compressed data`);
      }
    } else {
      throw new Error(`${label}: ${name}: compression method ${method}; the studio reads stored and deflated entries`);
    }
    if (content.length !== size || crc32(content) !== crc) {
      throw new Error(`${label}: ${name}: damaged (its size or CRC-32 does not match)`);
    }
    files.push([name, content]);
  }
  return files;
}

// A .zip of the files, each under `folder`/, deflated where that makes it smaller.
export async function writeZip(files, folder, crc32) {
  const parts = [];
  const central = [];
  let offset = 0;
  const now = new Date();
  const time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
  const date = ((Math.max(now.getFullYear(), 1980) - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
  for (const [fileName, content] of files) {
    const name = utf8(`${folder}/${fileName}`);
    const deflated = await deflate(content, 'deflate-raw');
    const method = deflated.length < content.length ? 8 : 0;
    const data = method === 8 ? deflated : content;
    const crc = crc32(content);
    const header = (signature, extra) => {
      const h = new DataView(new ArrayBuffer(extra));
      h.setUint32(0, signature, true);
      return h;
    };
    const local = header(0x04034B50, 30);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x0800, true);  // names in UTF-8
    local.setUint16(8, method, true);
    local.setUint16(10, time, true);
    local.setUint16(12, date, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, data.length, true);
    local.setUint32(22, content.length, true);
    local.setUint16(26, name.length, true);
    parts.push(new Uint8Array(local.buffer), name, data);
    const entry = header(0x02014B50, 46);
    entry.setUint16(4, 20, true);
    entry.setUint16(6, 20, true);
    entry.setUint16(8, 0x0800, true);
    entry.setUint16(10, method, true);
    entry.setUint16(12, time, true);
    entry.setUint16(14, date, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, data.length, true);
    entry.setUint32(24, content.length, true);
    entry.setUint16(28, name.length, true);
    entry.setUint32(42, offset, true);
    central.push(new Uint8Array(entry.buffer), name);
    offset += 30 + name.length + data.length;
  }
  const centralSize = central.reduce((n, part) => n + part.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054B50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  return new Uint8Array(await new Blob([...parts, ...central, new Uint8Array(end.buffer)]).arrayBuffer());
}

// The project's files of a .zip: those of the folder that holds show.toml, by their names in it.
export function projectOfArchive(files, label) {
  const toml = files.map(([name]) => name).filter((name) => name === 'show.toml' || name.endsWith('/show.toml'))
    .sort((a, b) => a.length - b.length)[0];
  if (!toml) throw new Error(`${label}: no show.toml in the archive; a project's folder holds one`);
  const folder = toml.slice(0, toml.length - 'show.toml'.length);
  const project = files.filter(([name]) => name.startsWith(folder)).map(([name, bytes]) => [name.slice(folder.length), bytes]);
  // A name that would leave the project's folder where the project is unpacked again.
  const outside = project.find(([name]) => name.startsWith('/') || name.includes('\\') || name.split('/').includes('..'));
  if (outside) throw new Error(`${label}: ${folder}${outside[0]}: a name that leaves the project's folder`);
  return project;
}

// --- PNG

export const isPng = (bytes) => bytes.length >= 8 && bytes[0] === 0x89 && bytes[1] === 0x50 &&
  bytes[2] === 0x4E && bytes[3] === 0x47;

// The chunks of a PNG as { type, body } (no check of their CRCs: the engine checks them).
function pngChunks(bytes) {
  const chunks = [];
  for (let at = 8; at + 12 <= bytes.length;) {
    const length = be32(bytes, at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    chunks.push({ type, body: bytes.subarray(at + 8, Math.min(bytes.length, at + 8 + length)) });
    at += 12 + length;
    if (type === 'IEND') break;
  }
  return chunks;
}

// A PNG's colour type (3: a palette PNG), or -1 for bytes that are not one.
export function pngColourType(bytes) {
  if (!isPng(bytes) || bytes.length < 33) return -1;
  return bytes[25];
}

// The zlib stream of a PNG's image data, inflated; null when it cannot be (the engine then says
// the PNG is damaged, naming it).
export async function inflatePng(bytes) {
  if (!isPng(bytes)) return null;
  const data = pngChunks(bytes).filter((c) => c.type === 'IDAT').map((c) => c.body);
  try {
    return await inflate(new Uint8Array(await new Blob(data).arrayBuffer()), 'deflate');
  } catch {
    return null;
  }
}

// The same PNG with its image data compressed by the browser (the engine writes stored blocks).
export async function recompressPng(bytes, crc32) {
  const inflated = await inflatePng(bytes);
  if (!inflated) return bytes;
  const data = await deflate(inflated, 'deflate');
  const out = [bytes.subarray(0, 8)];
  let wroteData = false;
  for (const { type, body } of pngChunks(bytes)) {
    if (type === 'IDAT') {
      if (wroteData) continue;
      wroteData = true;
      out.push(chunk('IDAT', data, crc32));
    } else {
      out.push(chunk(type, body, crc32));
    }
  }
  return new Uint8Array(await new Blob(out).arrayBuffer());
}

function chunk(type, body, crc32) {
  const out = new Uint8Array(12 + body.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, body.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(body, 8);
  view.setUint32(8 + body.length, crc32(out.subarray(4, 8 + body.length)));
  return out;
}

// --- the browser's storage: the project and its name, kept after every edit

const DATABASE = 'showplayer-studio';
const STORE = 'projects';

function database() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DATABASE, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(STORE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function transact(mode, use) {
  const db = await database();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      const request = use(tx.objectStore(STORE));
      tx.oncomplete = () => resolve(request.result);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
  } finally {
    db.close();
  }
}

// { name, files: [[name, bytes], ...] } or undefined.
export const loadStored = () => transact('readonly', (store) => store.get('current'));
export const store = (project) => transact('readwrite', (s) => s.put(project, 'current'));
