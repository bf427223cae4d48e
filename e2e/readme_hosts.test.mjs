// Every host entry the README shows works: each fenced JSON, TOML or YAML
// block and each host command line is read the way its host reads it, checked
// for that host's keys, and the command, arguments and environment it gives
// start the built server, whose tools are listed through the official MCP SDK
// client and compared with the golden tools/list result.
//
// Run with: TARVELO_BINARY=... TARVELO_TOOLS_LIST=... TARVELO_README=... node --test readme_hosts.test.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { parse as parseToml } from 'smol-toml';
import { parse as parseYaml } from 'yaml';

import { fencedBlocks } from './readme_blocks.mjs';

function required(variable) {
  const value = process.env[variable];
  if (!value) {
    throw new Error(`${variable} must be set`);
  }
  return value;
}

const BINARY = required('TARVELO_BINARY');
const GOLDEN_TOOLS = JSON.parse(readFileSync(required('TARVELO_TOOLS_LIST'), 'utf8')).tools;
const README = readFileSync(required('TARVELO_README'), 'utf8');
// tarvelo.exe follows the Windows zone setting instead of TZ.
const SERVER_READS_TZ = process.env.TARVELO_SERVER_READS_TZ !== '0';

// The paths the README tells people to register; each stands for the built binary.
const DOCUMENTED_PATHS = ['/usr/bin/tarvelo', '/usr/local/bin/tarvelo', 'C:\\Program Files\\tarvelo\\tarvelo.exe'];
const SERVER_NAME = 'tarvelo';

// ---------------------------------------------------------------------------
// Reading the README: fenced blocks with their language and the host heading
// ("### Name") they sit under, if any.

function hostBlocks(markdown) {
  return fencedBlocks(markdown).map((block) => ({
    ...block,
    heading: block.section?.startsWith('### ') ? block.section.slice(4).trim() : null,
  }));
}

// ---------------------------------------------------------------------------
// One reader per kind of entry. Each checks the keys its host accepts and gives
// { command, args, env }.

function checkKeys(entry, allowed, mandatory, where) {
  assert.equal(typeof entry, 'object', `${where}: not an object`);
  for (const key of Object.keys(entry)) {
    assert.ok(allowed.includes(key), `${where}: "${key}" is not a key this host reads`);
  }
  for (const key of mandatory) {
    assert.ok(key in entry, `${where}: "${key}" is missing`);
  }
}

function launchFrom(entry, commandKey, envKey, where) {
  assert.equal(typeof entry[commandKey], 'string', `${where}: ${commandKey} is not a string`);
  const args = entry.args ?? [];
  assert.ok(Array.isArray(args) && args.every((a) => typeof a === 'string'), `${where}: args`);
  const env = entry[envKey] ?? {};
  assert.ok(Object.values(env).every((v) => typeof v === 'string'), `${where}: ${envKey}`);
  return { command: entry[commandKey], args, env };
}

/** The one server under `rootKey` of a parsed document: { servers: { tarvelo: {...} } }. */
function serverOf(document, rootKey, where) {
  assert.deepEqual(Object.keys(document), [rootKey], `${where}: top level`);
  assert.deepEqual(Object.keys(document[rootKey]), [SERVER_NAME], `${where}: server name`);
  return document[rootKey][SERVER_NAME];
}

// Each shape follows its host's own documentation: Claude Desktop's "Connect
// to local MCP servers" (modelcontextprotocol.io), Claude Code's "Connect Claude
// Code to tools via MCP", Gemini CLI's "MCP servers with the Gemini CLI",
// Cursor's "Model Context Protocol", Windsurf's "Cascade MCP integration", VS
// Code's "MCP configuration reference", Zed's "Model Context Protocol" (context
// servers), Codex's "config.toml" reference, Goose's "Using Extensions",
// GitHub Copilot CLI's "Using GitHub Copilot CLI" (docs.github.com) and
// OpenCode's "MCP servers" (opencode.ai/docs/mcp-servers).
const FILE_KINDS = {
  // Claude Desktop, Claude Code's .mcp.json, Gemini CLI, Cursor, Windsurf.
  mcpServers: (document, where) => {
    const entry = serverOf(document, 'mcpServers', where);
    checkKeys(entry, ['type', 'command', 'args', 'env'], ['command'], where);
    if ('type' in entry) assert.equal(entry.type, 'stdio', `${where}: type`);
    return launchFrom(entry, 'command', 'env', where);
  },
  // VS Code.
  servers: (document, where) => {
    const entry = serverOf(document, 'servers', where);
    checkKeys(entry, ['type', 'command', 'args', 'env'], ['type', 'command'], where);
    assert.equal(entry.type, 'stdio', `${where}: type`);
    return launchFrom(entry, 'command', 'env', where);
  },
  // Zed.
  context_servers: (document, where) => {
    const entry = serverOf(document, 'context_servers', where);
    checkKeys(entry, ['command', 'args', 'env'], ['command'], where);
    return launchFrom(entry, 'command', 'env', where);
  },
  // Codex's config.toml.
  mcp_servers: (document, where) => {
    const entry = serverOf(document, 'mcp_servers', where);
    checkKeys(entry, ['command', 'args', 'env'], ['command'], where);
    return launchFrom(entry, 'command', 'env', where);
  },
  // OpenCode's opencode.json: the command and its arguments are one array.
  mcp: (document, where) => {
    const entry = serverOf(document, 'mcp', where);
    checkKeys(entry, ['type', 'command', 'environment', 'enabled', 'timeout'], ['type', 'command'], where);
    assert.equal(entry.type, 'local', `${where}: type`);
    assert.ok(Array.isArray(entry.command) && entry.command.length > 0, `${where}: command is not an array`);
    if ('enabled' in entry) assert.equal(entry.enabled, true, `${where}: enabled`);
    const [command, ...args] = entry.command;
    return launchFrom({ command, args, environment: entry.environment }, 'command', 'environment', where);
  },
  // Goose's config.yaml.
  extensions: (document, where) => {
    const entry = serverOf(document, 'extensions', where);
    checkKeys(
      entry,
      ['enabled', 'type', 'name', 'cmd', 'args', 'envs', 'timeout', 'description'],
      ['enabled', 'type', 'name', 'cmd'],
      where,
    );
    assert.equal(entry.type, 'stdio', `${where}: type`);
    assert.equal(entry.enabled, true, `${where}: enabled`);
    assert.equal(entry.name, SERVER_NAME, `${where}: name`);
    if ('timeout' in entry) assert.ok(Number.isInteger(entry.timeout), `${where}: timeout`);
    return launchFrom(entry, 'cmd', 'envs', where);
  },
};

// Where a host reads a key with its own rules, its section's blocks are read by
// these. GitHub Copilot CLI's ~/.copilot/mcp-config.json: type "local" (or
// "stdio") and the tools it may call.
const HOST_FILE_KINDS = {
  'GitHub Copilot CLI': {
    mcpServers: (document, where) => {
      const entry = serverOf(document, 'mcpServers', where);
      checkKeys(entry, ['type', 'command', 'args', 'env', 'tools'], ['type', 'command'], where);
      assert.ok(['local', 'stdio'].includes(entry.type), `${where}: type`);
      if ('tools' in entry) assert.deepEqual(entry.tools, ['*'], `${where}: tools`);
      return launchFrom(entry, 'command', 'env', where);
    },
  },
};

/** Splits one shell command line into words: quotes and backslash-newlines, no expansions. */
function shellWords(line) {
  const words = [];
  let word = null;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (c === "'") {
      const end = line.indexOf("'", i + 1);
      assert.ok(end > i, `unterminated quote in: ${line}`);
      word = (word ?? '') + line.slice(i + 1, end);
      i = end;
    } else if (c === '"') {
      let j = i + 1;
      let text = '';
      for (; j < line.length && line[j] !== '"'; j++) {
        text += line[j] === '\\' && '"\\$`'.includes(line[j + 1]) ? line[++j] : line[j];
      }
      assert.ok(j < line.length, `unterminated quote in: ${line}`);
      word = (word ?? '') + text;
      i = j;
    } else if (c === '\\') {
      word = (word ?? '') + line[++i];
    } else if (/\s/.test(c)) {
      if (word !== null) words.push(word);
      word = null;
    } else {
      word = (word ?? '') + c;
    }
  }
  if (word !== null) words.push(word);
  return words;
}

/**
 * Reads "<options> NAME -- COMMAND ARGS..." (or "NAME COMMAND ARGS..." where
 * `dashDashOptional`) with the options a host's `mcp add` takes: `valued`
 * maps each option that takes a value to its role ("env" or "other").
 */
function mcpAdd(words, valued, dashDashOptional, where) {
  const env = {};
  const positional = [];
  let i = 0;
  for (; i < words.length && words[i] !== '--'; i++) {
    const word = words[i];
    if (word.startsWith('-')) {
      const [option, inline] = word.split(/=(.*)/s);
      assert.ok(option in valued, `${where}: ${option} is not an option of this command`);
      const value = inline ?? words[++i];
      if (valued[option] === 'env') {
        const [key, text] = value.split(/=(.*)/s);
        assert.ok(text !== undefined, `${where}: ${option} ${value} is not KEY=VALUE`);
        env[key] = text;
      }
    } else {
      positional.push(word);
    }
  }
  const afterDashes = words.slice(i + 1);
  if (!dashDashOptional) {
    assert.equal(words[i], '--', `${where}: the command must follow "--"`);
    assert.equal(positional.length, 1, `${where}: one name before "--"`);
  }
  const [name, ...rest] = positional;
  assert.equal(name, SERVER_NAME, `${where}: server name`);
  const [command, ...args] = [...rest, ...afterDashes];
  assert.ok(command, `${where}: no command`);
  return { command, args, env };
}

const COMMAND_KINDS = {
  // Claude Code: `-e`/`--env` takes every word up to the next option or `--`
  // (e2e/hosts runs these lines with Claude Code itself).
  claude: (words, where) => {
    assert.deepEqual(words.slice(0, 2), ['claude', 'mcp'], where);
    if (words[2] === 'add-json') {
      const rest = words.slice(3).filter((w, i, all) => !w.startsWith('-') && !['-s', '--scope'].includes(all[i - 1]));
      assert.equal(rest.length, 2, `${where}: add-json takes a name and one JSON argument`);
      assert.equal(rest[0], SERVER_NAME, `${where}: server name`);
      const entry = JSON.parse(rest[1]);
      checkKeys(entry, ['type', 'command', 'args', 'env'], ['command'], where);
      return launchFrom(entry, 'command', 'env', where);
    }
    assert.equal(words[2], 'add', where);
    const valued = { '-s': 'other', '--scope': 'other', '-e': 'env', '--env': 'env', '-t': 'other', '--transport': 'other' };
    const options = words.slice(3);
    const dashes = options.indexOf('--');
    for (let i = 0; i < dashes; i++) {
      if (options[i] === '-e' || options[i] === '--env') {
        const next = options[i + 1 + 1];
        assert.ok(next === '--' || next?.startsWith('-'), `${where}: ${options[i]} would take "${next}" as a variable too`);
      }
    }
    return mcpAdd(options, valued, false, where);
  },
  codex: (words, where) => {
    assert.deepEqual(words.slice(0, 3), ['codex', 'mcp', 'add'], where);
    return mcpAdd(words.slice(3), { '--env': 'env' }, false, where);
  },
  gemini: (words, where) => {
    assert.deepEqual(words.slice(0, 3), ['gemini', 'mcp', 'add'], where);
    const valued = { '-s': 'other', '--scope': 'other', '-e': 'env', '--env': 'env', '-t': 'other', '--transport': 'other' };
    return mcpAdd(words.slice(3), valued, true, where);
  },
  copilot: (words, where) => {
    assert.deepEqual(words.slice(0, 3), ['copilot', 'mcp', 'add'], where);
    return mcpAdd(words.slice(3), { '--env': 'env', '--tools': 'other', '--timeout': 'other' }, false, where);
  },
  opencode: (words, where) => {
    assert.deepEqual(words.slice(0, 3), ['opencode', 'mcp', 'add'], where);
    return mcpAdd(words.slice(3), { '--env': 'env' }, false, where);
  },
  code: (words, where) => {
    assert.equal(words.length, 3, `${where}: code --add-mcp takes one JSON argument`);
    assert.deepEqual(words.slice(0, 2), ['code', '--add-mcp'], where);
    const entry = JSON.parse(words[2]);
    checkKeys(entry, ['name', 'type', 'command', 'args', 'env'], ['name', 'command'], where);
    assert.equal(entry.name, SERVER_NAME, `${where}: name`);
    if ('type' in entry) assert.equal(entry.type, 'stdio', `${where}: type`);
    return launchFrom(entry, 'command', 'env', where);
  },
};

// What each host's section must show, and may only show.
const HOSTS = {
  'Claude Desktop': ['mcpServers'],
  'Claude Code': ['claude', 'mcpServers'],
  Codex: ['codex', 'mcp_servers'],
  'Gemini CLI': ['gemini', 'mcpServers'],
  'GitHub Copilot CLI': ['copilot', 'mcpServers'],
  OpenCode: ['opencode', 'mcp'],
  'VS Code': ['servers', 'code'],
  Cursor: ['mcpServers'],
  Windsurf: ['mcpServers'],
  Zed: ['context_servers'],
  Goose: ['extensions'],
};

/**
 * The entries of one block: [{ kind, where, launch }], or [{ kind, where, error }]
 * where the entry is wrong; none for blocks that are no host entry. Every JSON,
 * TOML or YAML block in a host's section is one; elsewhere (the Windows
 * section), those whose top-level key is a host's.
 */
function entriesOf(block, index) {
  const where = `README block ${index + 1} (${block.language}${block.heading ? `, ${block.heading}` : ''})`;
  const read = (kind, readEntry) => {
    try {
      return { kind, where, launch: readEntry() };
    } catch (error) {
      return { kind, where, error };
    }
  };
  const parsers = { json: JSON.parse, toml: parseToml, yaml: parseYaml };
  if (block.language in parsers) {
    const inHostSection = block.heading in HOSTS;
    let document;
    try {
      document = parsers[block.language](block.text);
    } catch (error) {
      return inHostSection ? [{ kind: null, where, error }] : [];
    }
    const kind = Object.keys(document ?? {})[0];
    if (!inHostSection && !(kind in FILE_KINDS)) return [];
    const readers = { ...FILE_KINDS, ...HOST_FILE_KINDS[block.heading] };
    return [
      read(kind, () => {
        assert.ok(kind in readers, `${where}: "${kind}" is no host's key`);
        return readers[kind](document, where);
      }),
    ];
  }
  if (block.language !== 'sh') return [];
  const entries = [];
  for (const line of block.text.replace(/\\\n/g, ' ').split('\n')) {
    const words = shellWords(line.replace(/\s#.*$/, ''));
    if (words[0] in COMMAND_KINDS && (words[1] === 'mcp' || words[1] === '--add-mcp')) {
      entries.push(read(words[0], () => COMMAND_KINDS[words[0]](words, where)));
    }
  }
  return entries;
}

const entries = hostBlocks(README).flatMap((block, index) =>
  entriesOf(block, index).map((entry) => ({ ...entry, heading: block.heading })),
);

test('every host has its entries in its own section, and only those', () => {
  for (const [host, kinds] of Object.entries(HOSTS)) {
    const shown = entries.filter((e) => e.heading === host).map((e) => e.kind);
    assert.deepEqual([...new Set(shown)].sort(), [...kinds].sort(), `README section "### ${host}"`);
  }
  for (const entry of entries) {
    if (entry.heading in HOSTS) continue;
    // Outside the hosts' sections (the Windows one): file entries in their
    // Windows form, which must read as a host reads them.
    assert.ok(entry.kind in FILE_KINDS, `${entry.where}: outside a host's section`);
  }
});

// Where each host keeps its entry, on macOS, Linux and Windows, as its own
// documentation says: Claude Desktop's "Connect to local MCP servers" and
// "Installing Claude Desktop" (the Microsoft Store package), Claude Code's
// "Claude Code settings", Codex's "Configuration", Gemini CLI's "Gemini CLI
// configuration", GitHub Copilot CLI's "Using GitHub Copilot CLI" and `copilot
// mcp --help`, OpenCode's "Config", VS Code's "MCP configuration reference",
// Cursor's "Model Context Protocol", Windsurf's "Cascade MCP integration",
// Zed's "Configuring Zed", Goose's "Configuration files", Cline's "Adding &
// Configuring Servers", JetBrains AI Assistant's "Model Context Protocol (MCP)",
// Kiro's "MCP configuration" and Continue's "MCP" (its mcpServers folder). Each
// text must stand in the README as written here.
const LOCATIONS = {
  'Claude Desktop': [
    '~/Library/Application Support/Claude/claude_desktop_config.json',
    '%APPDATA%\\Claude\\claude_desktop_config.json',
    '%LOCALAPPDATA%\\Packages\\Claude_pzs8sxrjxfjjc\\LocalCache\\Roaming\\Claude\\claude_desktop_config.json',
    '~/Library/Logs/Claude/',
    '%APPDATA%\\Claude\\logs\\',
    '%LOCALAPPDATA%\\Packages\\Claude_pzs8sxrjxfjjc\\LocalCache\\Roaming\\Claude\\logs\\',
    '~/.config/Claude/logs/',
  ],
  'Claude Code': ['~/.claude.json', '%USERPROFILE%\\.claude.json'],
  Codex: ['~/.codex/config.toml', '%USERPROFILE%\\.codex\\config.toml'],
  'Gemini CLI': ['~/.gemini/settings.json', '%USERPROFILE%\\.gemini\\settings.json'],
  'GitHub Copilot CLI': ['~/.copilot/mcp-config.json', '%USERPROFILE%\\.copilot\\mcp-config.json'],
  OpenCode: ['~/.config/opencode/opencode.json', '%USERPROFILE%\\.config\\opencode\\opencode.json'],
  'VS Code': ['~/Library/Application Support/Code/User/mcp.json', '%APPDATA%\\Code\\User\\mcp.json', '.vscode/mcp.json'],
  Cursor: ['~/.cursor/mcp.json', '%USERPROFILE%\\.cursor\\mcp.json'],
  Windsurf: ['~/.codeium/windsurf/mcp_config.json', '%USERPROFILE%\\.codeium\\windsurf\\mcp_config.json'],
  Zed: ['~/.config/zed/settings.json', '%APPDATA%\\Zed\\settings.json'],
  Goose: ['~/.config/goose/config.yaml', '%APPDATA%\\Block\\goose\\config\\config.yaml'],
  Cline: [
    'cline_mcp_settings.json',
    '~/.cline/data/settings/cline_mcp_settings.json',
    '%APPDATA%\\Code\\User\\globalStorage\\saoudrizwan.claude-dev\\settings\\cline_mcp_settings.json',
  ],
  'JetBrains AI Assistant': ['Settings → Tools → AI Assistant → Model Context Protocol (MCP)'],
  Kiro: ['~/.kiro/settings/mcp.json', '.kiro/settings/mcp.json', '%USERPROFILE%\\.kiro\\settings\\mcp.json'],
  Continue: ['.continue/mcpServers/'],
};

test("the README says where each host keeps its entry, as the host's documentation does", () => {
  // A README line may break a long text; the check reads the text unbroken.
  const text = README.replace(/\s*\n\s*/g, ' ');
  for (const [host, places] of Object.entries(LOCATIONS)) {
    assert.ok(text.includes(host), `README does not name ${host}`);
    for (const place of places) {
      assert.ok(text.includes(place), `${host}: README does not say ${place}`);
    }
  }
});

/** The server's local hour as get_time prints it ("YYYY-MM-DD HH"), for zone `tz` at `date`. */
function localHour(tz, date) {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat('en-CA', {
      timeZone: tz,
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
    })
      .formatToParts(date)
      .map((p) => [p.type, p.value]),
  );
  return `${parts.year}-${parts.month}-${parts.day} ${parts.hour}`;
}

describe('each README entry starts the server and lists its tools', () => {
  for (const { where, launch, error } of entries) {
    test(where, async () => {
      if (error) throw error;
      assert.ok(DOCUMENTED_PATHS.includes(launch.command), `${where}: command ${launch.command}`);
      // The SDK gives the child the few variables hosts pass on, plus `env`.
      const transport = new StdioClientTransport({
        command: BINARY,
        args: launch.args,
        env: launch.env,
        stderr: 'pipe',
      });
      const client = new Client({ name: 'tarvelo-readme-hosts', version: '1.0.0' });
      await client.connect(transport);
      try {
        const { tools } = await client.listTools();
        assert.deepEqual(tools, GOLDEN_TOOLS);
        if (launch.env.TZ && SERVER_READS_TZ) {
          // The zone reaches the server: its local hour is the zone's.
          const before = localHour(launch.env.TZ, new Date());
          const result = await client.callTool({ name: 'get_time', arguments: {} });
          const after = localHour(launch.env.TZ, new Date());
          const shown = result.content[0].text.match(/\d{4}-\d{2}-\d{2} \d{2}/)?.[0];
          assert.ok([before, after].includes(shown), `${result.content[0].text} in ${launch.env.TZ}`);
        }
      } finally {
        await client.close();
      }
    });
  }
});
