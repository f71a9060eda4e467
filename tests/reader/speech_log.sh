#!/usr/bin/env bash
# The synthesiser of the reader test's speech-dispatcher module: logs each
# utterance (its text, language and start), stays busy as long as espeak-ng
# would take to speak it, then logs its end. speech-dispatcher ends this
# process group when the utterance is cut, so a cut utterance has no end.
#
#   printf %s TEXT | speech_log.sh LOG LANGUAGE RATE [SPEED]
#
# SPEED (default 1) speaks that many times faster than espeak-ng at RATE.
set -u
log=$1
language=$2
rate=${3:-0}
speed=${4:-1}
text=$(cat)
id="$$.$(date +%s%N)"
encoded=$(printf %s "$text" | base64 -w0)
printf 'start %s %s %s %s\n' "$id" "$(date +%s.%N)" "$language" "$encoded" >>"$log"
wave=$(mktemp)
# The module's rate, as speech-dispatcher hands it (-100 to 100, maybe with
# decimals), as espeak-ng's words a minute (175 at the middle, 80 at least).
words=$(awk -v r="$rate" 'BEGIN { w = int(175 + r * 1.75); print (w < 80 ? 80 : w) }')
printf %s "$text" | espeak-ng -v "$language" -s "$words" -w "$wave" --stdin 2>/dev/null
bytes=$(stat -c %s "$wave")
rm -f "$wave"
# 22050 samples a second, two bytes each, after a 44-byte header.
sleep "$(awk -v b="$bytes" -v s="$speed" 'BEGIN { printf "%.3f", (b > 44 ? b - 44 : 0) / 44100 / s }')"
printf 'end %s %s\n' "$id" "$(date +%s.%N)" >>"$log"
