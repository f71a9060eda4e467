// The scripted user of the page's tests and benchmark: the one user of every
// test, played in memory by the memory tool at the fixed time of day, which
// prints its plan, the answers in order. The page must then ask what memory
// asked, so a test that holds the page against memory at every prompt types
// the plan's answers one by one.
import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';

/// The plan of the user who answers from the screen that the keys `typed`
/// lead to: its name first (`name`, by default the tool's), "e" to every
/// (e/h) question, 25 to every other number, a search by halves in the first
/// game, and in the second game Enter, or with `angry` "y" and "d" in turn
/// until the persona ends the run. `answer()` gives the next answer without
/// its Enter; `lastLine` is whether memory's run ends by its last line.
export class ScriptedUser {
  constructor({ root, width, height, timeArgs, name, angry = false, typed = '' }) {
    const tool = resolve(root, process.env.TILKICANO_MEMORY_SCREEN ?? 'build/test/tests/tilkicano_memory_screen');
    const args = ['--plan', String(width), String(height), ...timeArgs, '--typed'];
    if (angry) args.push('--angry');
    if (name !== undefined) args.push('--name', name);
    this.answers = [];
    this.lastLine = null;
    // Each line: "answer KIND KEYS", KEYS a JSON string ending in Enter; then
    // "ended last-line" or "ended run-ended".
    for (const line of execFileSync(tool, args, { input: typed }).toString('utf8').split('\n')) {
      const [word, kind] = line.split(' ', 2);
      if (word === 'answer') {
        const keys = JSON.parse(line.slice(word.length + kind.length + 2));
        this.answers.push(keys.endsWith('\r') ? keys.slice(0, -1) : keys);
      } else if (word === 'ended') {
        this.lastLine = line === 'ended last-line';
      }
    }
    this.next = 0;
  }

  answer() {
    if (this.next >= this.answers.length) throw new Error(`the plan has no answer ${this.next + 1}`);
    return this.answers[this.next++];
  }

  /// Every planned answer was given.
  done() {
    return this.next === this.answers.length;
  }
}
