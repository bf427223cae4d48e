// Drives the tarvelo binary with the MCP Inspector CLI, the command-line mode
// of the MCP Inspector, as a user would from a shell.
//
// Run with: TARVELO_BINARY=/path/to/tarvelo TARVELO_TOOLS_LIST=/path/to/tools_list.json
//   node --test command_line_client.test.mjs
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

const BINARY = process.env.TARVELO_BINARY;
if (!BINARY) {
  throw new Error('TARVELO_BINARY must name the tarvelo binary');
}

// The exact tools/list result, kept in one file beside the catalogue.
const TOOLS_LIST_FILE = process.env.TARVELO_TOOLS_LIST;
if (!TOOLS_LIST_FILE) {
  throw new Error('TARVELO_TOOLS_LIST must name the golden tools/list result');
}
const EXPECTED = JSON.parse(readFileSync(TOOLS_LIST_FILE, 'utf8'));

const require = createRequire(import.meta.url);
const packageJsonPath = require.resolve('@modelcontextprotocol/inspector-cli/package.json');
const packageDir = path.dirname(packageJsonPath);
const { bin } = JSON.parse(readFileSync(packageJsonPath, 'utf8'));
const cliPath = path.join(packageDir, typeof bin === 'string' ? bin : bin['mcp-inspector-cli']);

/**
 * Runs `mcp-inspector-cli --cli <tarvelo> ...args` and returns its parsed JSON
 * output.
 *
 * The CLI looks for its own package.json at "../package.json" relative to the
 * current directory (it only finds it that way when installed on its own, not
 * as part of @modelcontextprotocol/inspector), so it runs from its build
 * folder, where that path is right.
 */
async function inspect(...args) {
  let stdout;
  let stderr;
  try {
    ({ stdout, stderr } = await promisify(execFile)(
      process.execPath,
      [cliPath, '--cli', BINARY, ...args],
      {
        cwd: path.join(packageDir, 'build'),
        env: {
          ...process.env,
          // The CLI starts its worker as plain `node`.
          PATH: `${path.dirname(process.execPath)}${path.delimiter}${process.env.PATH ?? ''}`,
        },
        timeout: 30_000,
        maxBuffer: 16 * 1024 * 1024,
      },
    ));
  } catch (error) {
    assert.fail(
      `mcp-inspector-cli ${args.join(' ')} failed (${error.code ?? error.signal}):\n` +
        `stdout:\n${error.stdout}\nstderr:\n${error.stderr}`,
    );
  }
  try {
    return JSON.parse(stdout);
  } catch (error) {
    assert.fail(`output is not JSON (${error.message}):\nstdout:\n${stdout}\nstderr:\n${stderr}`);
  }
}

test('tools/list through the Inspector CLI', async () => {
  const result = await inspect('--method', 'tools/list');
  assert.deepEqual(result, EXPECTED);
});

test('tools/call calculate through the Inspector CLI', async () => {
  const result = await inspect(
    '--method', 'tools/call',
    '--tool-name', 'calculate',
    '--tool-arg', 'expression=2+3*4',
  );
  assert.deepEqual(result, { content: [{ type: 'text', text: '2+3*4 = 14' }] });
});
