// The README's tool table and the man page's TOOLS section describe exactly the
// tools of the golden tools/list result, with the same parameters: a tool added,
// renamed or given a new parameter without its documentation fails here.
//
// Run with: TARVELO_TOOLS_LIST=... TARVELO_README=... TARVELO_MAN_PAGE=... node --test documents.test.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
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
