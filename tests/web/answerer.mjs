// A scripted user for the page's tests and benchmark: it replies to whatever
// the program asks, read from the page's screen.

/// Replies to whatever the program asks, read from its screen: the name
/// first, "e" to every (e/h) question, 25 to every other number, a search by
/// halves in the first game, and in the second game Enter (the guess is
/// right) or, for an angry ending, "y" and "d" in turn.
export class Answerer {
  static GAME_ONE_PROMPT = 'tahmin et bakalım..?';
  static GAME_TWO_RULES = 'tahminimde yükselmem gerekirse';

  constructor({ name = 'ali', secondGame = 'right' } = {}) {
    this.name = name;
    this.secondGame = secondGame;
    this.askedName = false;
    this.low = 1;
    this.high = 100;
    this.lastGuess = null;
    this.inSecondGame = false;
    this.secondGameTurns = 0;
  }

  answer({ rows, cursor: [row, column] }) {
    // What stands before the answer: on the cursor's row, or at the end of
    // the row above when the prompt filled its row.
    const prompt = (column > 1 ? rows[row - 1].slice(0, column - 1) : rows[row - 2]).trimEnd();
    if (rows.some((r) => r.includes(Answerer.GAME_TWO_RULES))) this.inSecondGame = true;
    if (prompt.endsWith(Answerer.GAME_ONE_PROMPT)) return this.guess(rows, row);
    if (prompt.endsWith('(e/h)?')) return 'e';
    if (this.inSecondGame) {
      this.secondGameTurns += 1;
      if (this.secondGame === 'right') return '';
      return this.secondGameTurns % 2 ? 'y' : 'd';
    }
    if (!this.askedName) {
      this.askedName = true;
      return this.name;
    }
    return '25';
  }

  guess(rows, row) {
    if (this.lastGuess !== null) {
      const echoed = `${Answerer.GAME_ONE_PROMPT} ${this.lastGuess}`;
      const above = rows.slice(0, row - 1).lastIndexOf(echoed);
      const hint = above >= 0 ? rows.slice(above + 1, row - 1).join(' ') : '';
      if (hint.includes('düş') || hint.includes('aşşalara')) this.high = this.lastGuess - 1;
      else if (hint.includes('çık')) this.low = this.lastGuess + 1;
      else throw new Error(`no hint after the guess ${this.lastGuess}`);
    }
    this.lastGuess = Math.floor((this.low + this.high) / 2);
    return String(this.lastGuess);
  }
}
