// Starts the server of an unpacked MCP bundle the way a host does and lists
// its tools with the official MCP TypeScript SDK client: the manifest's
// server.mcp_config, with the entries of platform_overrides for the host's
// platform laid over it and ${__dirname} replaced by the bundle's folder,
// gives the command, its arguments and its environment.
//
// Run with: BUNDLE_DIR=<unpacked bundle> BUNDLE_PLATFORM=<linux|win32|darwin>
//   [BUNDLE_PLATFORMS=<every platform the bundle serves, comma-separated;
//   default BUNDLE_PLATFORM>]
//   TOOLS_LIST=<tools_list.json> TARVELO_VERSION=x.y.z [BUNDLE_LAUNCHER=<wine-run>]
//   node --test bundle_client.test.mjs
import assert from 'node:assert/strict';
import { accessSync, constants, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import {
  StdioClientTransport,
  getDefaultEnvironment,
} from '@modelcontextprotocol/sdk/client/stdio.js';

const { BUNDLE_DIR, BUNDLE_PLATFORM, BUNDLE_LAUNCHER, TOOLS_LIST, TARVELO_VERSION } = process.env;
const BUNDLE_PLATFORMS = (process.env.BUNDLE_PLATFORMS || BUNDLE_PLATFORM || '').split(',');

/**
 * The command, args and env a host starts for `manifest`'s server when the
 * bundle is unpacked in `dir` on `platform`: the override's command and args
 * replace the base ones, its env is merged over the base env.
 */
function resolveServer(manifest, dir, platform) {
  const base = manifest.server.mcp_config;
  const override = base.platform_overrides?.[platform] ?? {};
  const fill = (text) => text.replaceAll('${__dirname}', dir);
  const env = { ...(base.env ?? {}), ...(override.env ?? {}) };
  return {
    command: fill(override.command ?? base.command),
    args: (override.args ?? base.args ?? []).map(fill),
    env: Object.fromEntries(Object.entries(env).map(([k, v]) => [k, fill(v)])),
  };
}

describe('resolving mcp_config', () => {
  const manifest = {
    server: {
      mcp_config: {
        command: '${__dirname}/server/tarvelo',
        args: ['--x', '${__dirname}/a'],
        env: { A: '1', B: '${__dirname}' },
        platform_overrides: {
          win32: { command: '${__dirname}/server/tarvelo.exe', env: { B: '2' } },
        },
      },
    },
  };
  const cases = [
    ['linux', { command: '/b/server/tarvelo', args: ['--x', '/b/a'], env: { A: '1', B: '/b' } }],
    ['win32', { command: '/b/server/tarvelo.exe', args: ['--x', '/b/a'], env: { A: '1', B: '2' } }],
  ];
  for (const [platform, want] of cases) {
    test(platform, () => assert.deepEqual(resolveServer(manifest, '/b', platform), want));
  }
});

describe('the unpacked bundle', { skip: !BUNDLE_DIR && 'BUNDLE_DIR is not set' }, () => {
  const manifest = JSON.parse(readFileSync(path.join(BUNDLE_DIR ?? '', 'manifest.json'), 'utf8'));
  const golden = JSON.parse(readFileSync(TOOLS_LIST ?? '', 'utf8')).tools;

  test('declares what hosts read: version, platform, icon, tools', () => {
    assert.equal(manifest.manifest_version, '0.3');
    assert.equal(manifest.version, TARVELO_VERSION);
    assert.deepEqual(manifest.compatibility.platforms, BUNDLE_PLATFORMS);
    assert.ok(BUNDLE_PLATFORMS.includes(BUNDLE_PLATFORM), `${BUNDLE_PLATFORM} is not in ${BUNDLE_PLATFORMS}`);
    // The project links of packaging/project_links.cmake that are set, and
    // no field for those that are empty: no address is invented.
    const link = (name) => process.env[name] || undefined;
    const repository = link('TARVELO_REPOSITORY');
    assert.equal(manifest.homepage, link('TARVELO_HOMEPAGE'), 'homepage');
    assert.deepEqual(manifest.repository, repository && { type: 'git', url: repository }, 'repository');
    assert.equal(manifest.support, link('TARVELO_SUPPORT'), 'support');
    assert.equal(manifest.author.email, link('TARVELO_MAINTAINER_ADDRESS'), 'author.email');
    const icon = readFileSync(path.join(BUNDLE_DIR, manifest.icon));
    assert.equal(icon.subarray(1, 4).toString('latin1'), 'PNG');
    assert.deepEqual([icon.readUInt32BE(16), icon.readUInt32BE(20)], [512, 512]);
    assert.deepEqual(
      manifest.tools,
      golden.map(({ name, description }) => ({ name, description })),
    );
  });

  test('its server, started as a host starts it, lists the tools of tools_list.json', async () => {
    const server = resolveServer(manifest, BUNDLE_DIR, BUNDLE_PLATFORM);
    // The entry point, or, for a platform with a command of its own
    // (platform_overrides), another file beside it.
    if (manifest.server.mcp_config.platform_overrides?.[BUNDLE_PLATFORM]?.command) {
      assert.equal(path.dirname(server.command), path.dirname(path.join(BUNDLE_DIR, manifest.server.entry_point)));
    } else {
      assert.equal(server.command, path.join(BUNDLE_DIR, manifest.server.entry_point));
    }
    accessSync(server.command, constants.X_OK);
    const [command, args] = BUNDLE_LAUNCHER
      ? [BUNDLE_LAUNCHER, [server.command, ...server.args]]
      : [server.command, server.args];
    const transport = new StdioClientTransport({
      command,
      args,
      env: { ...getDefaultEnvironment(), ...server.env },
      stderr: 'pipe',
    });
    let stderr = '';
    transport.stderr.setEncoding('utf8');
    transport.stderr.on('data', (chunk) => {
      stderr += chunk;
    });
    const client = new Client({ name: 'tarvelo-bundle-check', version: '1.0.0' });
    try {
      await client.connect(transport);
      assert.deepEqual(client.getServerVersion(), { name: 'tarvelo', version: TARVELO_VERSION });
      const { tools, nextCursor } = await client.listTools();
      assert.equal(nextCursor, undefined);
      assert.deepEqual(tools, golden);
    } finally {
      await client.close();
    }
    assert.equal(stderr, '');
  });
});
