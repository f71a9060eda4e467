// The second game: the persona guesses the user's number by random steps,
// keeps an honesty counter of answers it takes for lies, and ends the whole
// run in anger when the counter passes 4.
#include <cmath>
#include <string>

#include "games/arithmetic.h"
#include "games/games.h"

namespace tilkicano {
namespace {

/// floor(rnd() * span + lift) with the span and the product in extended
/// precision; one draw.
long double randomStep(RandomSource& random, float high, float low, int lift) {
  return std::floor(
      static_cast<long double>(random.rnd()) * (static_cast<long double>(high) - low) + lift);
}

/// The working numbers of one game; all whole values held in single
/// precision, as the rest of the script keeps its numbers.
struct Round {
  float guess = 0.0f;
  float previousGuess = 0.0f;
  float guessBeforeLast = 0.0f;
  float lowerBound = 1.0f;
  float upperBound = 100.0f;
  char lastDirection = ' ';
  float computerTries = 0.0f;
  float honestyCounter = 0.0f;
};

/// The user says the number is higher than the one just shown.
void goHigher(Stage& stage, Round& round) {
  round.lowerBound = addOne(round.guess);
  const bool sameAsBefore = round.guessBeforeLast == round.previousGuess;
  if (sameAsBefore) {
    stage.console.printLine("Dalga geçme lan!"_cp);
    round.honestyCounter = addOne(round.honestyCounter);
  }
  long double step;
  if (round.lastDirection == 'd') {
    if (sameAsBefore) {
      stage.persona.typeLine("Ulan sen benlen taşşşak  mı geçiyon!?"_cp);
      round.honestyCounter = addOne(round.honestyCounter);
    }
    // Between the number answered "d" before and this one: no +1, so this
    // number itself can come again.
    step = randomStep(stage.random, round.guessBeforeLast, round.previousGuess, 0);
  } else {
    step = randomStep(stage.random, round.upperBound, round.previousGuess, 1);
  }
  round.guess = static_cast<float>(static_cast<long double>(round.guess) + step);
  round.lastDirection = 'y';
}

/// The user says the number is lower than the one just shown.
void goLower(Stage& stage, Round& round) {
  round.upperBound = static_cast<float>(static_cast<long double>(round.guess) - 1);
  const bool sameAsBefore = round.guessBeforeLast == round.previousGuess;
  if (sameAsBefore) {
    stage.persona.typeLine("EEE!! mına korum böyle oyunun!! yıkıl köpek!"_cp);
    round.honestyCounter = addOne(round.honestyCounter);
  }
  long double step;
  if (round.lastDirection == 'y') {
    if (sameAsBefore) {
      stage.persona.typeLine(
          "bana bak! seni adam yerine koyduk karşımıza aldık,.. tööbe tööbee!"_cp);
      round.honestyCounter = addOne(round.honestyCounter);
    }
    step = randomStep(stage.random, round.previousGuess, round.guessBeforeLast, 1);
  } else {
    step = randomStep(stage.random, round.previousGuess, round.lowerBound, 1);
  }
  round.guess = static_cast<float>(static_cast<long double>(round.guess) - step);
  round.lastDirection = 'd';
}

/// The persona's count against the user's count from the first game.
void giveVerdict(Stage& stage, const Round& round) {
  stage.console.printNumber(round.computerTries);
  stage.console.printLine(" tahminde bildim..."_cp);
  stage.persona.pause();
  const float playerTries = stage.state.playerTries;
  if (round.computerTries == playerTries) {
    stage.persona.typeLine("hmmm... eşitiz galiba..."_cp);
  } else if (round.computerTries < playerTries) {
    stage.persona.typeLine("kodum! kodum! kodum! hehehehe!"_cp);
  } else {
    stage.persona.typeLine("lanet olsun! beni geçtin! %100 hile yapmışındır!"_cp);
  }
}

}  // namespace

void playComputerGuesses(Stage& stage) {
  Persona& persona = stage.persona;
  persona.pause();
  persona.typeLine("şimdik sen bi sayı tut, ben bulmaya çalışiim. Ama dürüst ol."_cp);
  persona.typeLine("tahminimde yükselmem gerekirse 'y', düşmem gerekirse 'd' ile yanıt ver."_cp);
  persona.typeLine("sayıyı bulursam sadece 'enter' tuşuna basman yeterli."_cp);
  persona.pause();
  stage.random.reseed();
  Round round;
  round.guess = static_cast<float>(stage.random.below(100) + 1);

  for (;;) {
    // The counter is judged only here, at the top of a turn: a turn that
    // pushes it past 4 still runs to its answer.
    if (round.honestyCounter == 2) persona.typeLine("OHA! OHA! kırsaydın klavyeyi!!"_cp);
    if (round.honestyCounter > 4) endInAnger(stage);
    if (round.guessBeforeLast == round.guess) {
      persona.typeLine("doğru oyna orospu!"_cp);
      round.honestyCounter = addOne(round.honestyCounter);
    }
    stage.console.printNumber(round.guess);
    stage.console.printLine(" ??"_cp);
    round.computerTries = addOne(round.computerTries);
    const std::string answer = stage.console.readLine("");
    round.guessBeforeLast = round.previousGuess;
    round.previousGuess = round.guess;
    if (answer == "y") {
      goHigher(stage, round);
    } else if (answer == "d") {
      goLower(stage, round);
    } else {
      if (answer.empty()) giveVerdict(stage, round);
      return;
    }
  }
}

void endInAnger(Stage& stage) {
  const int r = stage.random.below(3) + 1;
  if (r == 3) {
    stage.persona.typeLine("sen git ananla oyna puşt!"_cp);
  } else if (r == 2) {
    stage.persona.typeLine("GÖT!"_cp);
  } else {
    stage.persona.typeLine("senin dürüstlük anlayışını s**iim!!! LALE !!!"_cp);
  }
  throw RunEnded();
}

}  // namespace tilkicano
