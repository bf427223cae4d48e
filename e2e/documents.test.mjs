// The README's tool table and the man page's TOOLS section describe exactly the
// tools of the golden tools/list result, with the same parameters: a tool added,
// renamed or given a new parameter without its documentation fails here. The
// serving limits that the documents name (the length of a tools/call line that
// goes to a worker, the calls and bytes that may wait) are those of
// serving_limits.h, so a limit changed there and not in the documents fails too.
// The other texts that describe the tools (the package's, the bundle's, the
// code's and the map's) count them rightly if at all, and those that name them
// one by one name every tool.
//
// Run with: TARVELO_TOOLS_LIST=... TARVELO_README=... TARVELO_MAN_PAGE=...
//   TARVELO_SERVING_LIMITS=... TARVELO_SOURCE_DIR=... node --test documents.test.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

function fileFrom(variable) {
  const file = process.env[variable];
  if (!file) {
    throw new Error(`${variable} must name a file`);
  }
  return readFileSync(file, 'utf8');
}

/** name -> { params: sorted names, detail: {param: "type[, required]"} } from tools/list. */
function fromToolsList(text) {
  const tools = new Map();
  for (const tool of JSON.parse(text).tools) {
    const properties = tool.inputSchema.properties ?? {};
    const required = new Set(tool.inputSchema.required ?? []);
    const detail = {};
    for (const [name, schema] of Object.entries(properties)) {
      detail[name] = required.has(name) ? `${schema.type}, required` : schema.type;
    }
    tools.set(tool.name, { params: Object.keys(properties).sort(), detail });
  }
  return tools;
}

/**
 * The README's table of tools: rows "| `tool` | `param` (type[, required]), ... | what |"
 * between the header "| tool | parameters | what it does |" and the first line that
 * is not a row.
 */
function fromReadme(text) {
  const lines = text.split('\n');
  const start = lines.findIndex((line) => /^\| tool \| parameters \|/.test(line));
  assert.ok(start >= 0, 'README has no table "| tool | parameters | ..."');
  const tools = new Map();
  for (const line of lines.slice(start + 2)) {
    if (!line.startsWith('|')) break;
    const [, toolCell, paramCell] = line.split('|').map((cell) => cell.trim());
    const name = toolCell.replace(/^`|`$/g, '');
    const detail = {};
    for (const [, param, kind] of paramCell.matchAll(/`([^`]+)` \(([^)]*)\)/g)) {
      detail[param] = kind;
    }
    const params = [...paramCell.matchAll(/`([^`]+)`/g)].map((m) => m[1]).sort();
    tools.set(name, { params, detail });
  }
  return tools;
}

/**
 * The man page's TOOLS section: each tool is a ".TP" paragraph headed ".B tool",
 * and its parameters are the words set in italics (".I param") within it.
 */
function fromManPage(text) {
  const section = text.split(/^\.SH /m).find((part) => part.startsWith('TOOLS'));
  assert.ok(section, 'the man page has no TOOLS section');
  const tools = new Map();
  for (const entry of section.split(/^\.TP\n/m).slice(1)) {
    const [head, ...body] = entry.split('\n');
    const name = head.replace(/^\.B /, '');
    const params = [
      ...new Set(body.filter((line) => line.startsWith('.I ')).map((line) => line.slice(3))),
    ].sort();
    tools.set(name, { params });
  }
  return tools;
}

const golden = fromToolsList(fileFrom('TARVELO_TOOLS_LIST'));

test('the README table names every tool with its parameters, types and required ones', () => {
  const readme = fromReadme(fileFrom('TARVELO_README'));
  assert.deepEqual([...readme.keys()].sort(), [...golden.keys()].sort());
  for (const [name, tool] of golden) {
    assert.deepEqual(readme.get(name), tool, `README row of ${name}`);
  }
});

test('the man page describes every tool with its parameters', () => {
  const man = fromManPage(fileFrom('TARVELO_MAN_PAGE'));
  assert.deepEqual([...man.keys()].sort(), [...golden.keys()].sort());
  for (const [name, tool] of golden) {
    assert.deepEqual(man.get(name).params, tool.params, `man page entry of ${name}`);
  }
});

/** A numeric limit of serving_limits.h: `name = <expression of integers and *>`. */
function limit(header, name) {
  const match = header.match(new RegExp(`\\b${name}(?:\\{|\\s*=\\s*)([0-9 *]+)`));
  assert.ok(match, `serving_limits.h has no ${name}`);
  return match[1].split('*').reduce((product, factor) => product * Number(factor.trim()), 1);
}

test('the documents name the serving limits that the server has', () => {
  const header = fileFrom('TARVELO_SERVING_LIMITS');
  const lineKiB = limit(header, 'kLoopCallBytes') / 1024;
  const queuedCalls = limit(header, 'queuedCalls');
  const queuedMiB = limit(header, 'queuedBytes') / (1024 * 1024);
  for (const [name, text] of [
    ['README', fileFrom('TARVELO_README')],
    ['man page', fileFrom('TARVELO_MAN_PAGE')],
  ]) {
    const named = [...text.matchAll(/longer than ([0-9]+) KiB/g)].map((m) => Number(m[1]));
    assert.ok(named.length > 0, `the ${name} does not say which tools/call lines go to a worker`);
    for (const kib of named) assert.equal(kib, lineKiB, `${name}: "longer than ${kib} KiB"`);
  }
  const readme = fileFrom('TARVELO_README');
  for (const [, calls, mib] of readme.matchAll(/at\s+most ([0-9]+) such calls and ([0-9]+) MiB/g)) {
    assert.equal(Number(calls), queuedCalls, 'README: the calls that may wait');
    assert.equal(Number(mib), queuedMiB, 'README: the bytes of calls that may wait');
  }
});

/** A file of the source tree, by its path from the root. */
function sourceFile(path) {
  const root = process.env.TARVELO_SOURCE_DIR;
  if (!root) {
    throw new Error('TARVELO_SOURCE_DIR must name the source tree');
  }
  return readFileSync(join(root, path), 'utf8');
}

const kNumberWords = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight',
  'nine', 'ten', 'eleven', 'twelve'];

test('every text that counts the tools counts them all, and every list names them all', () => {
  const describing = ['README.md', 'ARCHITECTURE.md', 'packaging/tarvelo.1.in',
    'packaging/manifest.json.in', 'packaging/debian_package.cmake', 'cmd/tarvelo/catalogue.h',
    'cmd/tarvelo/tools.h'];
  const count = /\b([a-z]+|[0-9]+)\s+(?:small\s+|built-in\s+|MCP\s+)?tools\b/gi;
  for (const path of describing) {
    for (const [phrase, word] of sourceFile(path).matchAll(count)) {
      const number =
        /^[0-9]+$/.test(word) ? Number(word) : kNumberWords.indexOf(word.toLowerCase());
      if (number < 0) continue;  // "the tools", "these tools": no count
      assert.equal(number, golden.size, `${path}: "${phrase}"`);
    }
  }
  // The texts that name each tool: the package's description and the catalogue.
  for (const path of ['packaging/debian_package.cmake', 'cmd/tarvelo/catalogue.h']) {
    const text = sourceFile(path);
    for (const name of golden.keys()) {
      assert.ok(new RegExp(`\\b${name}\\b`).test(text), `${path} does not name ${name}`);
    }
  }
});

test("the benchmarks' notes name the loop's line limit that the server has", () => {
  const lineKiB = limit(fileFrom('TARVELO_SERVING_LIMITS'), 'kLoopCallBytes') / 1024;
  const notes = sourceFile('bench/README.md');
  const named = [...notes.matchAll(/line of at most ([0-9]+) KiB on the loop/g)].map((m) =>
    Number(m[1]));
  assert.ok(named.length > 0, 'bench/README.md does not say which tools/call lines the loop answers');
  for (const kib of named) assert.equal(kib, lineKiB, `bench/README.md: "at most ${kib} KiB"`);
});
