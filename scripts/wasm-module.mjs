// What the runners read from a WebAssembly module's bytes: the signature
// of a function, the exports, the index that the name section gives a
// name, the stack pointer; and a copy of a module with more exports.  Every count,
// length and index is checked against the bytes that hold it: a module
// that does not parse throws an Error whose message says where.

const SECTION_TYPE = 1;
const SECTION_IMPORT = 2;
const SECTION_FUNCTION = 3;
const SECTION_GLOBAL = 6;
const SECTION_EXPORT = 7;

export const KIND_FUNCTION = 0;
export const KIND_GLOBAL = 3;

const VALUE_TYPES = new Map([
  [0x7f, 'i32'], [0x7e, 'i64'], [0x7d, 'f32'], [0x7c, 'f64'], [0x7b, 'v128'],
  [0x70, 'funcref'], [0x6f, 'externref'],
]);

const decoder = new TextDecoder();

class Reader {
  constructor(bytes, pos, end) {
    this.bytes = bytes;
    this.pos = pos;
    this.end = end;
  }

  byte() {
    if (this.pos >= this.end) throw new Error(`the module ends early at offset ${this.pos}`);
    return this.bytes[this.pos++];
  }

  // An unsigned LEB128 number of at most 32 bits.
  u32() {
    let result = 0;
    for (let shift = 0; shift < 35; shift += 7) {
      const byte = this.byte();
      result += (byte & 0x7f) * 2 ** shift;
      if ((byte & 0x80) === 0) {
        if (result > 0xffffffff) break;
        return result;
      }
    }
    throw new Error(`a number too large at offset ${this.pos}`);
  }

  // A signed LEB128 number of at most 32 bits.
  s32() {
    let result = 0n;
    let shift = 0n;
    let byte;
    do {
      if (shift >= 35n) throw new Error(`a number too large at offset ${this.pos}`);
      byte = this.byte();
      result |= BigInt(byte & 0x7f) << shift;
      shift += 7n;
    } while (byte & 0x80);
    if (byte & 0x40) result -= 1n << shift;
    return Number(BigInt.asIntN(32, result));
  }

  skip(count) {
    if (count > this.end - this.pos) throw new Error(`the module ends early at offset ${this.pos}`);
    this.pos += count;
  }

  name() {
    const length = this.u32();
    const start = this.pos;
    this.skip(length);
    return decoder.decode(this.bytes.subarray(start, this.pos));
  }

  valueType() {
    const code = this.byte();
    const type = VALUE_TYPES.get(code);
    if (type === undefined) throw new Error(`an unknown value type 0x${code.toString(16)} at offset ${this.pos - 1}`);
    return type;
  }

  // The limits of a memory or table: {initial, maximum, shared}.
  limits() {
    const flags = this.byte();
    const initial = this.u32();
    const maximum = flags & 1 ? this.u32() : undefined;
    return { initial, maximum, shared: (flags & 2) !== 0 };
  }
}

// The sections: {id, start, end} (start and end of the contents) and, for
// custom sections, name and the start of the data behind the name.
export function moduleSections(bytes) {
  if (bytes.length < 8 || bytes[0] !== 0 || bytes[1] !== 0x61 || bytes[2] !== 0x73 || bytes[3] !== 0x6d)
    throw new Error('not a WebAssembly module');
  const sections = [];
  const reader = new Reader(bytes, 8, bytes.length);
  while (reader.pos < bytes.length) {
    const headerStart = reader.pos;
    const id = reader.byte();
    const size = reader.u32();
    const start = reader.pos;
    reader.skip(size);
    const section = { id, headerStart, start, end: reader.pos };
    if (id === 0) {
      const inner = new Reader(bytes, start, section.end);
      section.name = inner.name();
      section.dataStart = inner.pos;
    }
    sections.push(section);
  }
  return sections;
}

function sectionReader(bytes, sections, id) {
  const section = sections.find((s) => s.id === id);
  return section === undefined ? null : new Reader(bytes, section.start, section.end);
}

// The function types, each {params, results}.
function readTypes(bytes, sections) {
  const types = [];
  const reader = sectionReader(bytes, sections, SECTION_TYPE);
  if (reader === null) return types;
  const count = reader.u32();
  for (let i = 0; i < count; i++) {
    const form = reader.byte();
    if (form !== 0x60) throw new Error(`type ${i} is not a function type`);
    const params = [];
    for (let n = reader.u32(); n > 0; n--) params.push(reader.valueType());
    const results = [];
    for (let n = reader.u32(); n > 0; n--) results.push(reader.valueType());
    types.push({ params, results });
  }
  return types;
}

// The imports as {module, name, kind, type} (type: the type index of a
// function, the value type and mutability of a global, the limits of a
// memory).
function readImports(bytes, sections) {
  const imports = [];
  const reader = sectionReader(bytes, sections, SECTION_IMPORT);
  if (reader === null) return imports;
  const count = reader.u32();
  for (let i = 0; i < count; i++) {
    const module = reader.name();
    const name = reader.name();
    const kind = reader.byte();
    const entry = { module, name, kind };
    switch (kind) {
      case 0: entry.type = reader.u32(); break;
      case 1: reader.byte(); reader.limits(); break;
      case 2: entry.limits = reader.limits(); break;
      case 3: entry.type = { value: reader.valueType(), mutable: reader.byte() === 1 }; break;
      case 4: reader.byte(); reader.u32(); break;
      default: throw new Error(`an import of unknown kind ${kind}`);
    }
    imports.push(entry);
  }
  return imports;
}

// The memory import {module, name, initial, maximum, shared}, or null.
export function memoryImport(bytes, sections = moduleSections(bytes)) {
  const entry = readImports(bytes, sections).find((e) => e.kind === 2);
  return entry === undefined ? null : { module: entry.module, name: entry.name, ...entry.limits };
}

// The exports as {name, kind, index}.
export function moduleExports(bytes, sections = moduleSections(bytes)) {
  const exports = [];
  const reader = sectionReader(bytes, sections, SECTION_EXPORT);
  if (reader === null) return exports;
  const count = reader.u32();
  for (let i = 0; i < count; i++) {
    const name = reader.name();
    const kind = reader.byte();
    exports.push({ name, kind, index: reader.u32() });
  }
  return exports;
}

// The signature {params, results} of the function of that index (the
// imported functions come first in the index space); undefined when there
// is none.
export function functionSignature(bytes, index, sections = moduleSections(bytes)) {
  const types = readTypes(bytes, sections);
  const typeOf = (type) => {
    if (type >= types.length) throw new Error(`a function of type ${type}, which does not exist`);
    return types[type];
  };
  const imported = readImports(bytes, sections).filter((entry) => entry.kind === 0);
  if (index < imported.length) return typeOf(imported[index].type);
  const reader = sectionReader(bytes, sections, SECTION_FUNCTION);
  if (reader === null) return undefined;
  const count = reader.u32();
  if (index - imported.length >= count) return undefined;
  let type;
  for (let i = imported.length; i <= index; i++) type = reader.u32();
  return typeOf(type);
}

// The globals, imported ones first: {value, mutable, init}, init the value
// of an i32.const initialiser of a defined global, else undefined.
function readGlobals(bytes, sections) {
  const globals = readImports(bytes, sections)
    .filter((entry) => entry.kind === 3)
    .map((entry) => ({ ...entry.type, init: undefined }));
  const reader = sectionReader(bytes, sections, SECTION_GLOBAL);
  if (reader === null) return globals;
  const count = reader.u32();
  for (let i = 0; i < count; i++) {
    const value = reader.valueType();
    const mutable = reader.byte() === 1;
    let init;
    let opcode = reader.byte();
    if (opcode === 0x41) {
      init = reader.s32();
      opcode = reader.byte();
      if (opcode !== 0x0b) init = undefined;
    }
    // Skips any other constant expression up to its end.
    while (opcode !== 0x0b) {
      switch (opcode) {
        case 0x41: case 0x23: case 0xd2: reader.s32(); break;
        case 0x42: while (reader.byte() & 0x80); break;
        case 0x43: reader.skip(4); break;
        case 0x44: reader.skip(8); break;
        case 0xd0: reader.byte(); break;
        case 0x6a: case 0x6b: case 0x6c: case 0x7c: case 0x7d: case 0x7e: break;
        default: throw new Error(`global ${globals.length}: an initialiser this reader does not know`);
      }
      opcode = reader.byte();
    }
    globals.push({ value, mutable, init });
  }
  return globals;
}

// The index that the name section's subsection (1: functions, 7: globals)
// gives the name wanted, or undefined; undefined without a name section.
// The names are compared as bytes: a module names a thousand functions.
export function namedIndex(bytes, subsection, wanted, sections = moduleSections(bytes)) {
  const section = sections.find((s) => s.id === 0 && s.name === 'name');
  if (section === undefined) return undefined;
  const key = new TextEncoder().encode(wanted);
  const reader = new Reader(bytes, section.dataStart, section.end);
  while (reader.pos < section.end) {
    const id = reader.byte();
    const size = reader.u32();
    const end = reader.pos + size;
    if (end > section.end) throw new Error('a name subsection longer than its section');
    if (id === subsection) {
      const inner = new Reader(bytes, reader.pos, end);
      for (let n = inner.u32(); n > 0; n--) {
        const index = inner.u32();
        const length = inner.u32();
        const start = inner.pos;
        inner.skip(length);
        if (length === key.length && key.every((byte, i) => bytes[start + i] === byte)) return index;
      }
    }
    reader.pos = end;
  }
  return undefined;
}

// The stack pointer: {index, top} of the mutable i32 global named
// __stack_pointer (where no global has that name, of global 0 when it is
// one: both linkers put the stack pointer first), top its initial value;
// null when the module has none.
export function stackPointer(bytes, sections = moduleSections(bytes)) {
  const globals = readGlobals(bytes, sections);
  const index = namedIndex(bytes, 7, '__stack_pointer', sections) ?? 0;
  const global = globals[index];
  if (global === undefined || global.value !== 'i32' || !global.mutable || global.init === undefined)
    return null;
  return { index, top: global.init >>> 0 };
}

function uleb(value) {
  const out = [];
  do {
    let byte = value & 0x7f;
    value = Math.floor(value / 128);
    if (value !== 0) byte |= 0x80;
    out.push(byte);
  } while (value !== 0);
  return out;
}

// A copy of the module with the exports {name, kind, index} added to its
// export section (made where it has none).  No index changes.
export function withExports(bytes, added, sections = moduleSections(bytes)) {
  if (added.length === 0) return bytes;
  const existing = sections.find((s) => s.id === SECTION_EXPORT);
  let count = 0;
  let entries = new Uint8Array(0);
  let cutStart;
  let cutEnd;
  if (existing !== undefined) {
    const reader = new Reader(bytes, existing.start, existing.end);
    count = reader.u32();
    entries = bytes.subarray(reader.pos, existing.end);
    cutStart = existing.headerStart;
    cutEnd = existing.end;
  } else {
    // The export section comes before the start, element, data count,
    // code and data sections.
    const next = sections.find((s) => s.id >= 8 && s.id <= 12);
    cutStart = cutEnd = next === undefined ? bytes.length : next.headerStart;
  }
  const extra = [];
  for (const { name, kind, index } of added) {
    const encoded = new TextEncoder().encode(name);
    extra.push(...uleb(encoded.length), ...encoded, kind, ...uleb(index));
  }
  const countBytes = uleb(count + added.length);
  const size = countBytes.length + entries.length + extra.length;
  const header = [SECTION_EXPORT, ...uleb(size)];
  const result = new Uint8Array(cutStart + header.length + size + (bytes.length - cutEnd));
  let pos = 0;
  const put = (part) => {
    result.set(part, pos);
    pos += part.length;
  };
  put(bytes.subarray(0, cutStart));
  put(header);
  put(countBytes);
  put(entries);
  put(extra);
  put(bytes.subarray(cutEnd));
  return result;
}
