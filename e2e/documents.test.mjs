// The README's tool table and the man page's TOOLS section describe exactly the
// tools of the golden tools/list result, with the same parameters: a tool added,
// renamed or given a new parameter without its documentation fails here. The
// serving limits that the documents name (the length of a tools/call line that
// goes to a worker, the calls and bytes that may wait) are those of
// serving_limits.h, so a limit changed there and not in the documents fails too.
// The other texts that describe the tools (the package's, the bundle's, the
// code's and the map's) count them rightly if at all, and those that name them
// one by one name every tool. The README's account of the release files names
// every component that packaging/components.cmake knows to be linked in, and
// every project link of packaging/project_links.cmake.
//
// Run with: TARVELO_TOOLS_LIST=... TARVELO_README=... TARVELO_MAN_PAGE=...
//   TARVELO_SERVING_LIMITS=... TARVELO_SOURCE_DIR=... node --test documents.test.mjs
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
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
  // The man page says how many calls and bytes may wait; the README, if it
  // says so too, says the same.
  for (const [name, text, required] of [
    ['man page', fileFrom('TARVELO_MAN_PAGE'), true],
    ['README', fileFrom('TARVELO_README'), false],
  ]) {
    const queue = [
      ...text.matchAll(/at\s+most ([0-9]+) such calls wait, holding at\s+most ([0-9]+) MiB/g),
    ];
    if (required) assert.ok(queue.length > 0, `the ${name} does not say how many calls and bytes may wait`);
    for (const [, calls, mib] of queue) {
      assert.equal(Number(calls), queuedCalls, `${name}: the calls that may wait`);
      assert.equal(Number(mib), queuedMiB, `${name}: the bytes of calls that may wait`);
    }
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
    'packaging/manifest.json.in', 'packaging/debian_package.cmake', 'packaging/windows_readme.txt',
    'cmd/tarvelo/catalogue.h',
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
  // The texts that name each tool: the package's description, the catalogue's
  // comment and the bundle's long description.
  for (const path of ['packaging/debian_package.cmake', 'cmd/tarvelo/catalogue.h',
    'packaging/manifest.json.in']) {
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

/** The names in `text` set off as `a`, `b` and `c` (or a, b and c) right after `lead`. */
function namesAfter(text, lead, path) {
  const at = text.search(lead);
  assert.ok(at >= 0, `${path} no longer has ${lead}`);
  const list = text.slice(at).replace(lead, '').match(/^\s*((?:`?[a-z_]+`?(?:,\s*|\s+and\s+))*`?[a-z_]+`?)/);
  assert.ok(list, `${path}: no names after ${lead}`);
  return list[1].split(/,\s*|\s+and\s+/).map((name) => name.replace(/`/g, ''));
}

test('every tool named in prose, examples and fuzz inputs is one the server has', () => {
  const names = [...golden.keys()];
  const isTool = (name, where) => assert.ok(golden.has(name), `${where} names "${name}", no tool`);

  // tools/call requests written out: the README's, the man page's, the fuzz seeds'.
  const calls = /"method":\s*"tools\/call",\s*"params":\s*\{\s*"name":\s*"([^"]*)"/g;
  const readme = fileFrom('TARVELO_README');
  const man = fileFrom('TARVELO_MAN_PAGE');
  for (const [where, text] of [['README', readme], ['man page', man]]) {
    for (const [, name] of text.matchAll(calls)) isTool(name, `${where}: a tools/call`);
    for (const [, name] of text.matchAll(/--tool-name\s+([a-z_]+)/g)) isTool(name, where);
  }
  // The README's examples, one per tool, in the table's order.
  const examples = [...readme.matchAll(/^- `([a-z_]+)` — `\{"name":"([a-z_]+)"/gm)];
  assert.deepEqual(examples.map((m) => m[1]), names, 'README: one example per tool');
  for (const [, head, name] of examples) assert.equal(name, head, `README: example of ${head}`);

  // The tools that read the time zone, as the README and the man page list them.
  const zoned = namesAfter(readme, /of its environment reads only `TZ`, the time zone of/, 'README');
  zoned.pop();  // "... and its log"
  assert.ok(zoned.length > 0, 'README: no tool reads the zone');
  zoned.forEach((name) => isTool(name, 'README: the time zone sentence'));
  const environment = man.split(/^\.SH /m).find((part) => part.startsWith('ENVIRONMENT'));
  assert.ok(environment, 'the man page has no ENVIRONMENT section');
  const manZoned = [...environment.matchAll(/^\.BR? ([a-z_]+)/gm)].map((m) => m[1]);
  assert.deepEqual(manZoned, zoned, 'the man page and the README name the same zoned tools');

  // The fuzz seeds: every tool called by one; the unknown-tool seed names none.
  const seeds = 'fuzz/corpus/dispatch_fuzz';
  const called = new Set();
  for (const file of readdirSync(join(process.env.TARVELO_SOURCE_DIR, seeds))) {
    for (const [, name] of sourceFile(`${seeds}/${file}`).matchAll(calls)) {
      if (file === 'call_unknown_tool') {
        assert.ok(!golden.has(name), `${seeds}/${file} calls a tool the server has`);
      } else {
        isTool(name, `${seeds}/${file}`);
        called.add(name);
      }
    }
  }
  assert.deepEqual([...called].sort(), [...names].sort(), `${seeds}: a seed calls each tool`);
  // The dictionary: its bare words are the methods without a slash and the tools.
  const dictionary = sourceFile('fuzz/dicts/dispatch_fuzz.dict');
  const words = [...dictionary.matchAll(/^"\\"([a-z_]+)\\""$/gm)].map((m) => m[1]);
  const methods = ['initialize', 'ping'];
  assert.deepEqual(words.filter((w) => !methods.includes(w)).sort(), [...names].sort(),
    'fuzz/dicts/dispatch_fuzz.dict: the tools among its words');
});

/** The rows of packaging/components.cmake: "name~file~source~upstream~licence~marker~phrase". */
function linkedComponents() {
  const rows = [...sourceFile('packaging/components.cmake').matchAll(/^\s*"([^"~]+)~[^"]*"/gm)];
  assert.ok(rows.length > 0, 'packaging/components.cmake has no component rows');
  return rows.map((m) => m[1]);
}

test("the README's account of the release files names every linked component and link", () => {
  const readme = sourceFile('README.md');
  const start = readme.indexOf('### What the release files carry');
  assert.ok(start >= 0, 'README has no section "What the release files carry"');
  const end = readme.indexOf('\n## ', start);
  const section = readme.slice(start, end);
  for (const name of linkedComponents()) {
    assert.ok(section.includes(name), `the README's release-files section does not name ${name}`);
  }
  const links = [...sourceFile('packaging/project_links.cmake').matchAll(/^set\((TARVELO_[A-Z_]+) ""/gm)]
    .map((m) => m[1]);
  assert.ok(links.length > 0, 'packaging/project_links.cmake sets no link');
  for (const link of links) {
    assert.ok(section.includes(`-D${link}=`), `the README does not say how to set ${link}`);
  }
});

// The Windows zip's README.txt (packaging/windows_readme.txt) repeats a few of
// the README's Windows entries: each of its command lines is one of the
// README's Windows section, and its JSON entry is the README's.
test("the Windows README.txt's entries are the README's", () => {
  const readme = fileFrom('TARVELO_README');
  const windows = readme.slice(readme.indexOf('\n## Windows\n'));
  assert.ok(windows.length < readme.length, 'README has no Windows section');
  const section = windows.slice(0, windows.indexOf('\n## ', 1));
  const text = sourceFile('packaging/windows_readme.txt');
  const commands = text.split('\n').map((line) => line.trim())
    .filter((line) => /^[a-z]+ mcp add /.test(line));
  assert.ok(commands.length > 0, 'windows_readme.txt has no command line');
  for (const command of commands) {
    assert.ok(section.split('\n').includes(command), `not in the README's Windows section: ${command}`);
  }
  const entry = text.match(/^ +\{\n(?: +.*\n)* +\}$/m);
  assert.ok(entry, 'windows_readme.txt has no JSON entry');
  const readmeEntry = section.match(/```json\n(\{\n[^`]*"mcpServers"[^`]*\})\n```/);
  assert.ok(readmeEntry, "README's Windows section has no mcpServers entry");
  assert.deepEqual(JSON.parse(entry[0]), JSON.parse(readmeEntry[1]));
});

