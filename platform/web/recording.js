// The page's recording of each conversation: the lines of its asciicast v2
// recording (made by the program's own recorder, one line per event) and its
// plain transcript, kept in memory for the save control. The buttons under
// the terminal and the key F2 (the program ignores the function keys) save
// the conversation so far: F2 and the first button the recording as .cast,
// Shift-F2 and the second the transcript as .txt.
//
// For tests: window.tilkicanoRecording.current is the running conversation's
// recording (cast() and text() give what a save would), and .saved the last
// file saved, { name, type, text }.
'use strict';

(() => {
  // A conversation's recording is some tens of kilobytes; past this bound
  // the page refuses more lines and the recording stops, the conversation
  // goes on.
  const MAX_BYTES = 8 * 1024 * 1024;

  class PageRecording {
    constructor() {
      this.lines = [];
      this.textParts = [];
      this.bytes = 0;
      this.decoder = new TextDecoder();
    }

    // One line of the recording, whole UTF-8; false when it does not fit.
    addLine(bytes) {
      if (this.bytes + bytes.length > MAX_BYTES) return false;
      this.bytes += bytes.length;
      this.lines.push(new TextDecoder().decode(bytes));
      return true;
    }

    addText(bytes) {
      if (this.bytes + bytes.length > MAX_BYTES) return;
      this.bytes += bytes.length;
      this.textParts.push(this.decoder.decode(bytes, { stream: true }));
    }

    cast() {
      return this.lines.join('');
    }

    text() {
      return this.textParts.join('');
    }
  }

  const state = { current: null, saved: null };
  window.tilkicanoRecording = state;

  // A new recording for a new conversation.
  state.start = () => {
    state.current = new PageRecording();
    return state.current;
  };

  function fileName(extension) {
    const when = new Date().toISOString().slice(0, 19).replace(/:/g, '-');
    return `tilkicano-${when}.${extension}`;
  }

  function save(kind) {
    const recording = state.current;
    if (!recording) return;
    const file =
      kind === 'cast'
        ? { name: fileName('cast'), type: 'application/x-asciicast', text: recording.cast() }
        : { name: fileName('txt'), type: 'text/plain; charset=utf-8', text: recording.text() };
    const url = URL.createObjectURL(new Blob([file.text], { type: file.type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = file.name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    state.saved = file;
  }
  state.save = save;

  document.getElementById('save-cast').addEventListener('click', () => save('cast'));
  document.getElementById('save-text').addEventListener('click', () => save('text'));
  // Before the terminal sees the key: F2 never reaches the program.
  window.addEventListener(
    'keydown',
    (event) => {
      if (event.key !== 'F2' || event.ctrlKey || event.altKey || event.metaKey) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      save(event.shiftKey ? 'text' : 'cast');
    },
    { capture: true },
  );
})();
