// Drives the tarvelo binary with the official MCP TypeScript SDK client over
// stdio: the handshake, the tool catalogue, every tool, errors and many
// requests in flight at once.
//
// Run with: TARVELO_BINARY=/path/to/tarvelo TARVELO_VERSION=x.y.z
//   TARVELO_TOOLS_LIST=/path/to/tools_list.json node --test sdk_client.test.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ErrorCode, McpError } from '@modelcontextprotocol/sdk/types.js';

const BINARY = process.env.TARVELO_BINARY;
if (!BINARY) {
  throw new Error('TARVELO_BINARY must name the tarvelo binary');
}
// The project version the binary was built with; initialize must report it.
const VERSION = process.env.TARVELO_VERSION;
if (!VERSION) {
  throw new Error('TARVELO_VERSION must give the version the binary was built with');
}

// The exact tools/list result, kept in one file beside the catalogue.
const TOOLS_LIST_FILE = process.env.TARVELO_TOOLS_LIST;
if (!TOOLS_LIST_FILE) {
  throw new Error('TARVELO_TOOLS_LIST must name the golden tools/list result');
}
const EXPECTED_TOOLS = JSON.parse(readFileSync(TOOLS_LIST_FILE, 'utf8')).tools;

/** The single text of a successful tool result. */
function textOf(result) {
  assert.ok(!result.isError, `tool reported an error: ${JSON.stringify(result)}`);
  assert.equal(result.content.length, 1, JSON.stringify(result));
  assert.equal(result.content[0].type, 'text', JSON.stringify(result));
  return result.content[0].text;
}

describe('tarvelo with the MCP SDK client', () => {
  let client;
  let transport;
  let child;
  let stderr = '';

  before(async () => {
    transport = new StdioClientTransport({ command: BINARY, args: [], stderr: 'pipe' });
    transport.stderr.setEncoding('utf8');
    transport.stderr.on('data', (chunk) => {
      stderr += chunk;
    });
    client = new Client({ name: 'tarvelo-e2e', version: '1.0.0' });
    // connect() spawns the server, sends initialize with the SDK's newest
    // protocol version and accepts the server's answer only if the SDK
    // supports the version the server picked.
    await client.connect(transport);
    // The SDK keeps the child private; the close test below needs its exit
    // status to tell a clean shutdown from the SDK's SIGTERM/SIGKILL.
    child = transport._process;
    assert.ok(child, 'StdioClientTransport no longer exposes its child process');
  });

  after(async () => {
    await client?.close();
    if (stderr) {
      console.log(`tarvelo stderr:\n${stderr}`);
    }
  });

  test('handshake identifies the server and its capabilities', async () => {
    assert.deepEqual(client.getServerVersion(), { name: 'tarvelo', version: VERSION });
    assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: true } });
    assert.deepEqual(await client.ping(), {});
  });

  test('tools/list returns the full catalogue', async () => {
    const { tools, nextCursor } = await client.listTools();
    assert.equal(nextCursor, undefined);
    assert.deepEqual(tools, EXPECTED_TOOLS);
  });

  test('calculate evaluates with operator precedence', async () => {
    const result = await client.callTool({ name: 'calculate', arguments: { expression: '2+3*4' } });
    assert.deepEqual(result, { content: [{ type: 'text', text: '2+3*4 = 14' }] });
  });

  test('echo returns its text', async () => {
    const result = await client.callTool({ name: 'echo', arguments: { text: 'hi' } });
    assert.deepEqual(result, { content: [{ type: 'text', text: 'echo: hi' }] });
  });

  test('get_user_profile returns escaped JSON text', async () => {
    const result = await client.callTool({
      name: 'get_user_profile',
      arguments: { name: '张三<&>', age: 30.7 },
    });
    const text = textOf(result);
    assert.equal(
      text,
      '{"age":30,"name":"张三\\u003c\\u0026\\u003e",' +
        '"note":"这是一条来自内置演示 MCP 服务的测试数据","role":"演示用户"}',
    );
    assert.deepEqual(JSON.parse(text), {
      age: 30,
      name: '张三<&>',
      note: '这是一条来自内置演示 MCP 服务的测试数据',
      role: '演示用户',
    });
  });

  test('get_time returns date, time and weekday', async () => {
    const text = textOf(await client.callTool({ name: 'get_time', arguments: {} }));
    assert.match(text, /^当前时间：\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}（星期[日一二三四五六]）$/);
  });

  test('weather_query trims the city and reports simulated weather', async () => {
    const text = textOf(await client.callTool({ name: 'weather_query', arguments: { city: ' 北京 ' } }));
    assert.match(
      text,
      /^【北京】今天 (晴|多云|小雨|阴|晴转多云)，气温 (1[89]|2\d|3[0-2])℃，空气质量：良（模拟数据）$/,
    );
  });

  test('an unknown tool is an InvalidParams error', async () => {
    await assert.rejects(
      client.callTool({ name: 'ECHO', arguments: { text: 'hi' } }),
      (error) => {
        assert.ok(error instanceof McpError, `not an McpError: ${error}`);
        assert.equal(error.code, ErrorCode.InvalidParams);
        assert.equal(error.code, -32602);
        assert.match(error.message, /tool 'ECHO' not found: tool not found/);
        return true;
      },
    );
  });

  test('50 concurrent calculate calls each get their own answer', async () => {
    const cases = Array.from({ length: 50 }, (_, i) => ({
      expression: `(${i}+1)*${i + 2}-${i % 7}`,
      value: (i + 1) * (i + 2) - (i % 7),
    }));
    const results = await Promise.all(
      cases.map(({ expression }) =>
        client.callTool({ name: 'calculate', arguments: { expression } }),
      ),
    );
    results.forEach((result, i) => {
      assert.equal(textOf(result), `${cases[i].expression} = ${cases[i].value}`);
    });
  });

  test('closing the client ends the server by itself', async () => {
    const exited = new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) {
        resolve({ code: child.exitCode, signal: child.signalCode });
      } else {
        child.once('exit', (code, signal) => resolve({ code, signal }));
      }
    });
    // close() ends the server's stdin and waits 2 s before it resorts to
    // SIGTERM (then SIGKILL): exiting with status 0 and no signal means the
    // server shut down on end of input within that grace period.
    await client.close();
    assert.deepEqual(await exited, { code: 0, signal: null });
  });
});
