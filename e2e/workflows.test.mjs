// The workflow definitions for a forge's hosted runners (.github/workflows)
// are valid: every file passes the workflow validator pinned in
// package-lock.json (@action-validator/cli, which checks a file against the
// forge's workflow schema), and the validator is shown to read every job: a
// copy of each file with one job broken, for each job in turn, must fail it.
// The plan itself is checked too: which systems run what, and that a version
// tag releases the dist files with their sums.
//
// Run with: TARVELO_SOURCE_DIR=... node --test workflows.test.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, test } from 'node:test';

import { parse, stringify } from 'yaml';

const SOURCE_DIR = process.env.TARVELO_SOURCE_DIR;
if (!SOURCE_DIR) throw new Error('TARVELO_SOURCE_DIR must be set');
const WORKFLOWS = join(SOURCE_DIR, '.github', 'workflows');
const VALIDATOR = join(dirname(fileURLToPath(import.meta.url)), 'node_modules', '@action-validator', 'cli', 'cli.mjs');

const scratch = mkdtempSync(join(tmpdir(), 'tarvelo-workflows-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

/** The validator's verdict on one file: { ok, output }. */
function validate(path) {
  const result = spawnSync(process.execPath, [VALIDATOR, path], {
    cwd: SOURCE_DIR,
    encoding: 'utf8',
    env: { ...process.env, NO_COLOR: '1' },
  });
  assert.equal(result.error, undefined, String(result.error));
  return { ok: result.status === 0, output: `${result.stdout}${result.stderr}` };
}

const files = readdirSync(WORKFLOWS).filter((name) => /\.ya?ml$/.test(name)).sort();
const workflows = Object.fromEntries(
  files.map((name) => [name, parse(readFileSync(join(WORKFLOWS, name), 'utf8'))]),
);

// Ways to break one job, each of which the forge would refuse.
const BREAKAGES = {
  'without runs-on': (job) => {
    delete job['runs-on'];
  },
  'with a step that neither runs nor uses anything': (job) => {
    job.steps = [...job.steps, { name: 'nothing' }];
  },
  'with a misspelt key': (job) => {
    job.step = job.steps;
    delete job.steps;
  },
};

describe('every workflow file passes the pinned validator', () => {
  test('there are workflow files', () => {
    assert.deepEqual(files, ['ci.yml', 'release.yml']);
  });
  for (const name of files) {
    test(name, () => {
      const { ok, output } = validate(join(WORKFLOWS, name));
      assert.ok(ok, output);
    });
  }
});

describe('a workflow with one broken job fails the validator, for every job', () => {
  for (const [name, workflow] of Object.entries(workflows)) {
    for (const jobId of Object.keys(workflow.jobs)) {
      for (const [breakage, breakJob] of Object.entries(BREAKAGES)) {
        test(`${name}: job ${jobId} ${breakage}`, () => {
          const copy = structuredClone(workflow);
          breakJob(copy.jobs[jobId]);
          const path = join(scratch, `${name}.${jobId}.yml`);
          writeFileSync(path, stringify(copy));
          const { ok, output } = validate(path);
          assert.ok(!ok, `the validator passed ${name} with job ${jobId} ${breakage}`);
          assert.match(output, new RegExp(`/jobs/${jobId}`), output);
        });
      }
    }
  }
});

/** Every command a job runs, one text. */
function commandsOf(job) {
  return job.steps.map((step) => step.run ?? '').join('\n');
}

describe('what the hosted runners run', () => {
  const { jobs } = workflows['ci.yml'];
  const runners = Object.values(jobs).map((job) => ({ runsOn: job['runs-on'], commands: commandsOf(job) }));
  const testPreset = /--preset test\b/;
  // Each hosted system with the `test` preset: macOS on Apple silicon,
  // Windows itself, Linux on 64-bit ARM.
  for (const [system, runsOn] of [
    ['macOS on Apple silicon', /^macos-1[4-9]$/],
    ['Windows', /^windows-/],
    ['Linux on 64-bit ARM', /^ubuntu-.*-arm$/],
  ]) {
    test(`${system} builds and runs the test preset`, () => {
      const found = runners.filter((r) => runsOn.test(r.runsOn));
      assert.equal(found.length, 1, JSON.stringify(runners));
      assert.match(found[0].commands, testPreset);
    });
  }
  test('Linux x86-64 runs scripts/run-tests in Debian 12', () => {
    const found = Object.values(jobs).filter((job) => /^ubuntu-[0-9.]+$/.test(job['runs-on']));
    assert.equal(found.length, 1);
    assert.equal(found[0].container, 'debian:12');
    assert.match(commandsOf(found[0]), /^scripts\/run-tests$/m);
  });
  test('a push and a pull request start it', () => {
    assert.ok('push' in workflows['ci.yml'].on && 'pull_request' in workflows['ci.yml'].on);
  });
});

test('a version tag builds the dist files and attaches them with their sums', () => {
  const release = workflows['release.yml'];
  assert.deepEqual(release.on, { push: { tags: ['v*'] } });
  const [job] = Object.values(release.jobs);
  assert.match(commandsOf(job), /cmake --workflow --preset dist/);
  assert.match(commandsOf(job), /sha256sum -c SHA256SUMS/);
  const upload = job.steps.find((step) => step.uses?.startsWith('softprops/action-gh-release@'));
  assert.equal(upload?.with?.files, 'build/dist/*');
  assert.equal(release.permissions.contents, 'write');
});
