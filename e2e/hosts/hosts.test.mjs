// The README's entries for the hosts that ship a command-line tool (Claude
// Code, Codex CLI, Gemini CLI, GitHub Copilot CLI, OpenCode) are run by those
// tools themselves, at the versions pinned in package-lock.json beside this
// file:
//   - every command line of the host's section, run by the shell as written,
//     with only the documented install path replaced by the binary under test;
//   - every file entry of the section (JSON, TOML), written where the README
//     says;
// each in a scratch home and a scratch project folder. Then the file the host
// wrote is read back (command, arguments, environment), the folder is trusted
// as the README tells a user to, and the host's own listing must show the
// server connected. The listings of Codex and Copilot read their
// configuration without starting servers, so there the server is started from
// what the listing reports and its tools are listed through the official MCP
// client.
//
// The runner (e2e/hosts/run) starts this file without network access.
//
// Run with: TARVELO_BINARY=... TARVELO_TOOLS_LIST=... TARVELO_README=...
//   TARVELO_HOST_BIN=<node_modules/.bin> node --test hosts.test.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { parse as parseToml } from 'smol-toml';

import { fencedBlocks } from '../readme_blocks.mjs';

function required(variable) {
  const value = process.env[variable];
  if (!value) throw new Error(`${variable} must be set`);
  return value;
}

const BINARY = required('TARVELO_BINARY');
const HOST_BIN = required('TARVELO_HOST_BIN');
const README = readFileSync(required('TARVELO_README'), 'utf8');
const GOLDEN_TOOLS = JSON.parse(readFileSync(required('TARVELO_TOOLS_LIST'), 'utf8')).tools;

// The install path the README's Linux entries name; it stands for the built binary.
const DOCUMENTED_PATH = '/usr/bin/tarvelo';
const SERVER_NAME = 'tarvelo';
const EXPECTED = { command: BINARY, args: [], env: { TZ: 'Asia/Shanghai' } };

/** The fenced blocks under the heading line `heading`: [{ language, text }]. */
function sectionBlocks(markdown, heading) {
  return fencedBlocks(markdown).filter((block) => block.section === heading);
}

/** A scratch home and project folder; the host tools see only these. */
function scratch() {
  // Codex refuses to keep its helpers under the system's temporary folder.
  const root = realpathSync(mkdtempSync(join(process.env.TARVELO_HOST_SCRATCH ?? tmpdir(), 'tarvelo-host-')));
  const home = join(root, 'home');
  const project = join(root, 'project');
  mkdirSync(home);
  mkdirSync(project);
  const env = {
    PATH: `${HOST_BIN}:${process.env.PATH}`,
    HOME: home,
    USERPROFILE: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    TERM: 'dumb',
    LANG: 'C.UTF-8',
    // No update checks or telemetry: there is no network to reach.
    DISABLE_AUTOUPDATER: '1',
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
    GEMINI_TELEMETRY_ENABLED: 'false',
  };
  return { root, home, project, env, remove: () => rmSync(root, { recursive: true, force: true }) };
}

function run(box, commandLine) {
  const result = spawnSync('/bin/sh', ['-c', commandLine], {
    cwd: box.project,
    env: box.env,
    encoding: 'utf8',
    timeout: 90_000,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const output = `${result.stdout}${result.stderr}`;
  assert.equal(result.status, 0, `\`${commandLine}\` exited with ${result.status ?? result.signal}:\n${output}`);
  return output;
}

function readJson(path) {
  return JSON.parse(readFileSync(path, 'utf8'));
}

function writeEntry(path, text) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text.replaceAll(DOCUMENTED_PATH, BINARY));
}

function assertEntry(entry, where, expected = EXPECTED) {
  assert.ok(entry, `${where}: no "${SERVER_NAME}" entry`);
  assert.deepEqual(
    { command: entry.command, args: [...(entry.args ?? [])], env: { ...entry.env } },
    expected,
    `${where}: ${JSON.stringify(entry)}`,
  );
}

async function listTools(launch) {
  const transport = new StdioClientTransport({ ...launch, stderr: 'pipe' });
  const client = new Client({ name: 'tarvelo-host-tests', version: '1.0.0' });
  await client.connect(transport);
  try {
    const { tools } = await client.listTools();
    assert.deepEqual(tools, GOLDEN_TOOLS);
  } finally {
    await client.close();
  }
}

// Claude Code: `claude mcp add` and `add-json` write ~/.claude.json (scope
// user; scope local under the folder's "projects" entry) or the project's
// .mcp.json (scope project). Running `claude` in a folder asks whether to trust
// it and, for a .mcp.json, whether to use its servers; the answers are kept in
// ~/.claude.json, where the test records them as the dialog does (the
// interactive tool needs the network to start).
const claude = {
  heading: 'Claude Code',
  commandPrefix: 'claude ',
  files: { json: (box) => join(box.project, '.mcp.json') },
  readBack(box) {
    let user = {};
    try {
      user = readJson(join(box.home, '.claude.json'));
    } catch {
      // A hand-written .mcp.json leaves no user file behind.
    }
    const candidates = [
      user.mcpServers?.[SERVER_NAME],
      user.projects?.[box.project]?.mcpServers?.[SERVER_NAME],
    ];
    try {
      candidates.push(readJson(join(box.project, '.mcp.json')).mcpServers?.[SERVER_NAME]);
    } catch {
      // No project file.
    }
    const found = candidates.filter(Boolean);
    assert.equal(found.length, 1, `one entry expected, found ${JSON.stringify(found)}`);
    return found[0];
  },
  trust(box) {
    const path = join(box.home, '.claude.json');
    let user = {};
    try {
      user = readJson(path);
    } catch {
      // The first run of Claude Code writes it.
    }
    user.projects ??= {};
    user.projects[box.project] = {
      ...user.projects[box.project],
      hasTrustDialogAccepted: true,
      enabledMcpjsonServers: [SERVER_NAME],
    };
    writeFileSync(path, JSON.stringify(user, null, 2));
  },
  async listConnected(box) {
    const output = run(box, 'claude mcp list');
    assert.match(output, new RegExp(`^${SERVER_NAME}: .*✔ Connected$`, 'm'), output);
  },
};

// Codex: `codex mcp add` and the hand-written entry both live in
// ~/.codex/config.toml; `codex mcp list --json` reports what Codex read.
const codex = {
  heading: 'Codex',
  commandPrefix: 'codex ',
  files: { toml: (box) => join(box.home, '.codex', 'config.toml') },
  readBack(box) {
    return parseToml(readFileSync(join(box.home, '.codex', 'config.toml'), 'utf8')).mcp_servers?.[SERVER_NAME];
  },
  trust() {
    // Codex starts the servers of its configuration in any folder.
  },
  async listConnected(box) {
    const listed = JSON.parse(run(box, 'codex mcp list --json'));
    const server = listed.find((s) => s.name === SERVER_NAME);
    assert.ok(server?.enabled, JSON.stringify(listed));
    assert.equal(server.transport.type, 'stdio');
    const { command, args, env } = server.transport;
    assertEntry({ command, args, env }, 'codex mcp list --json');
    await listTools({ command, args, env });
  },
};

// Gemini CLI: `gemini mcp add` writes ~/.gemini/settings.json (scope user) or
// .gemini/settings.json in the folder; folder trust is on by default, and the
// trusted folders are kept in ~/.gemini/trustedFolders.json.
const gemini = {
  heading: 'Gemini CLI',
  commandPrefix: 'gemini ',
  files: { json: (box) => join(box.home, '.gemini', 'settings.json') },
  readBack(box) {
    const found = [join(box.home, '.gemini'), join(box.project, '.gemini')].flatMap((folder) => {
      try {
        return [readJson(join(folder, 'settings.json')).mcpServers?.[SERVER_NAME]].filter(Boolean);
      } catch {
        return [];
      }
    });
    assert.equal(found.length, 1, `one entry expected, found ${JSON.stringify(found)}`);
    return found[0];
  },
  trust(box) {
    mkdirSync(join(box.home, '.gemini'), { recursive: true });
    writeFileSync(join(box.home, '.gemini', 'trustedFolders.json'), JSON.stringify({ [box.project]: 'TRUST_FOLDER' }));
  },
  async listConnected(box) {
    const output = run(box, 'gemini mcp list');
    assert.match(output, new RegExp(`✓ ${SERVER_NAME}: .*- Connected`), output);
  },
};

// GitHub Copilot CLI: `copilot mcp add` and the hand-written entry both live
// in ~/.copilot/mcp-config.json; `copilot mcp list --json` reports what Copilot
// read, without starting servers (a session needs a GitHub sign-in), so the
// server is started from what the listing reports, as for Codex.
const copilot = {
  heading: 'GitHub Copilot CLI',
  commandPrefix: 'copilot ',
  files: { json: (box) => join(box.home, '.copilot', 'mcp-config.json') },
  readBack(box) {
    return readJson(join(box.home, '.copilot', 'mcp-config.json')).mcpServers?.[SERVER_NAME];
  },
  trust() {
    // Copilot starts the servers of the user's file in any folder.
  },
  async listConnected(box) {
    const listed = JSON.parse(run(box, 'copilot mcp list --json')).mcpServers ?? {};
    const server = listed[SERVER_NAME];
    assert.ok(server?.enabled, `copilot mcp list --json shows no enabled ${SERVER_NAME}: ${JSON.stringify(listed)}`);
    assert.equal(server.source, 'user');
    assert.ok(['local', 'stdio'].includes(server.type), server.type);
    const { command, args, env } = server;
    assertEntry({ command, args, env }, 'copilot mcp list --json');
    await listTools({ command, args, env });
  },
};

// OpenCode: an entry has another shape (the command and its arguments one
// array, the variables under `environment`, the type `local`). `opencode mcp
// add` writes ~/.config/opencode/opencode.jsonc where no opencode.json is
// there yet; `opencode mcp list` starts every server and shows whether it
// connected.
const OPENCODE_FILES = ['opencode.json', 'opencode.jsonc'];
const opencode = {
  heading: 'OpenCode',
  commandPrefix: 'opencode ',
  files: { json: (box) => join(box.home, '.config', 'opencode', 'opencode.json') },
  readBack(box) {
    const found = OPENCODE_FILES.flatMap((name) => {
      let entry;
      try {
        entry = readJson(join(box.home, '.config', 'opencode', name)).mcp?.[SERVER_NAME];
      } catch {
        return [];
      }
      return entry ? [entry] : [];
    });
    assert.equal(found.length, 1, `one entry expected, found ${JSON.stringify(found)}`);
    const [entry] = found;
    assert.equal(entry.type, 'local', JSON.stringify(entry));
    assert.ok(Array.isArray(entry.command), `the command is not one array: ${JSON.stringify(entry)}`);
    const [command, ...args] = entry.command;
    return { command, args, env: entry.environment };
  },
  trust() {
    // OpenCode starts the servers of its configuration in any folder.
  },
  async listConnected(box) {
    // Its listing colours the words even on a dumb terminal.
    const output = run(box, 'opencode mcp list').replace(/\x1b\[[0-9;]*m/g, '');
    assert.match(output, new RegExp(`✓ ${SERVER_NAME} +connected`), output);
  },
};

const HOSTS = [claude, codex, gemini, copilot, opencode];

/** The README's entries of a host: its command lines and its file blocks. */
function entriesOf(host) {
  const entries = [];
  for (const block of sectionBlocks(README, `### ${host.heading}`)) {
    if (block.language === 'sh') {
      for (const line of block.text.replace(/\\\n/g, ' ').split('\n')) {
        if (line.startsWith(host.commandPrefix)) entries.push({ commandLine: line });
      }
    } else if (block.language in host.files) {
      entries.push({ language: block.language, text: block.text });
    }
  }
  return entries;
}

for (const host of HOSTS) {
  describe(`${host.heading}: the README's entries, run by the host's own tool`, () => {
    const entries = entriesOf(host);
    test('the section has a command line and a file entry', () => {
      assert.ok(entries.some((e) => e.commandLine), 'no command line');
      assert.ok(entries.some((e) => e.language), 'no file entry');
    });
    for (const entry of entries) {
      const name = entry.commandLine ?? `${entry.language} entry`;
      test(name, async () => {
        const box = scratch();
        try {
          if (entry.commandLine) {
            assert.ok(entry.commandLine.includes(DOCUMENTED_PATH), `${name}: no ${DOCUMENTED_PATH}`);
            run(box, entry.commandLine.replaceAll(DOCUMENTED_PATH, BINARY));
          } else {
            writeEntry(host.files[entry.language](box), entry.text);
          }
          assertEntry(host.readBack(box), name);
          host.trust(box);
          await host.listConnected(box);
        } finally {
          box.remove();
        }
      });
    }
  });
}

// The Windows forms: the hosts' command lines as a Windows user types them (in
// PowerShell or cmd.exe, where "…" keeps each backslash as POSIX sh does) and
// Codex's TOML entry. They name a Windows path, so the server is not started;
// what each host writes must be that path, unchanged.
const WINDOWS_PATH = 'C:\\Program Files\\tarvelo\\tarvelo.exe';
describe("Windows: the README's entries, read back by the hosts' own tools", () => {
  const blocks = sectionBlocks(README, '## Windows');
  const entries = [];
  for (const block of blocks) {
    if (block.language === 'powershell') {
      for (const line of block.text.split('\n')) {
        const host = HOSTS.find((h) => line.startsWith(h.commandPrefix));
        if (host) entries.push({ host, commandLine: line });
      }
    } else if (block.language === 'toml') {
      entries.push({ host: codex, text: block.text });
    }
  }
  test('each host with a command-line tool has a Windows command line', () => {
    for (const host of HOSTS) {
      assert.ok(entries.some((e) => e.host === host && e.commandLine), host.heading);
    }
  });
  for (const entry of entries) {
    test(entry.commandLine ?? 'toml entry', () => {
      const box = scratch();
      try {
        if (entry.commandLine) {
          run(box, entry.commandLine);
        } else {
          writeEntry(join(box.home, '.codex', 'config.toml'), entry.text);
          const listed = JSON.parse(run(box, 'codex mcp list --json'));
          assert.equal(listed.find((s) => s.name === SERVER_NAME)?.transport.command, WINDOWS_PATH);
        }
        assertEntry(entry.host.readBack(box), entry.commandLine ?? 'toml entry', {
          command: WINDOWS_PATH,
          args: [],
          env: {},
        });
      } finally {
        box.remove();
      }
    });
  }
});
