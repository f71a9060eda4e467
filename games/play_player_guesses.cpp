// The first game: the user guesses the persona's number from 1 to 100, with
// rebukes for repeats and numbers out of range, hints with taunts, and a
// verdict by the number of counted guesses.
#include <string>

#include "games/arithmetic.h"
#include "games/games.h"

namespace tilkicano {
namespace {

/// The invitation by name, ending with the secret number drawn after a
/// reseed and the count set to 0. Returns the secret.
float invite(Stage& stage) {
  Console& console = stage.console;
  Persona& persona = stage.persona;
  persona.laugh();
  persona.pause();
  console.print("neyse "_cp);
  console.print(stage.state.name);
  console.printLine(","_cp);
  persona.typeLine(" kusura bakma..."_cp);
  persona.pause();
  console.print(stage.state.name);
  console.printLine(","_cp);
  persona.typeLine(" gel senlen oyun oynayak..."_cp);
  persona.pause();
  persona.typeLine("ben şimdik 1 ilen 100 arası bi sayı tutiim..."_cp);
  persona.pause();
  stage.random.reseed();
  const float secretNumber = static_cast<float>(stage.random.below(100) + 1);
  console.printLine("tuttum."_cp);
  stage.state.playerTries = 0.0f;
  return secretNumber;
}

/// Answers a counted guess inside 1..100 that misses. The distances are
/// taken in extended precision, so a fraction just beyond a threshold is not
/// rounded onto it. Returns false when the guess is the secret.
bool giveHint(Stage& stage, float secretNumber, float guess, float previousGuess) {
  Console& console = stage.console;
  Persona& persona = stage.persona;
  const long double above = static_cast<long double>(guess) - secretNumber;
  const long double below = static_cast<long double>(secretNumber) - guess;
  if (above > 70) {
    persona.typeLine("çüşş!!  düşş!"_cp);
  } else if (above > 20 && previousGuess < guess) {
    persona.typeLine("naaptın sen çucuum!"_cp);
    persona.typeLine("biraz daa düş!"_cp);
  } else if (above > 20) {
    persona.typeLine("aşşalara gel aşşalara"_cp);
  } else if (above > 0) {
    persona.typeLine("biraz daa düş!"_cp);
  } else if (below > 70) {
    console.printLine("yok pire! çık azcık yaw!.."_cp);
  } else if (below > 20 && previousGuess > guess) {
    persona.typeLine("kendine gel yavrucum!"_cp);
    persona.typeLine("yaklaştın, acık daa çık!"_cp);
  } else if (below > 20) {
    persona.typeLine("çık çık"_cp);
  } else if (below > 0) {
    persona.typeLine("yaklaştın, acık daa çık!"_cp);
  } else {
    return false;
  }
  return true;
}

/// The verdict on the count of guesses that found the number.
void giveVerdict(Stage& stage) {
  Console& console = stage.console;
  Persona& persona = stage.persona;
  const float tries = stage.state.playerTries;
  if (tries < 3) {
    console.printNumber(tries);
    console.printLine(" tahminde nası bildin lan? walla brawo!!"_cp);
  } else if (tries < 6) {
    console.printNumber(tries);
    console.printLine(".  denemede buldun!! tebrik etmek lazım şindi seni..."_cp);
  } else if (tries < 11) {
    console.printNumber(tries);
    console.printLine("tahminde buldun.. eh.."_cp);
  } else if (tries < 20) {
    console.print("NİHAYET!!!  bişey "_cp);
    console.printNumber(tries);
    console.printLine(" kere sorulmaz ki ama, dimi?!"_cp);
  } else if (tries < 30) {
    console.print("bir an ümidimi kesmiştim! neyse ki "_cp);
    console.printNumber(tries);
    console.printLine(" kerede buldun! aferin!"_cp);
  } else {
    console.printNumberLine(tries);
    persona.typeLine("tahminde bulundun...   sen,"_cp);
    persona.typeLine("1- Türkçe bilmiyorsun..."_cp);
    persona.typeLine("2- Klavye kullanmasını bilmiyorsun..."_cp);
    persona.typeLine("3- ya da cinsel yönden bazı sorunların var!!!"_cp);
    persona.pause();
    persona.typeLine("E M B E S İ L !"_cp);
    persona.laugh();
  }
}

}  // namespace

void playPlayerGuesses(Stage& stage) {
  const float secretNumber = invite(stage);
  const std::string prompt = "tahmin et bakalım.."_cp;
  float guess = 0.0f;
  for (;;) {
    stage.persona.pause();
    // Every number read becomes the one the next guess is compared with,
    // whatever the turn made of it.
    const float previousGuess = guess;
    guess = stage.console.readNumber(prompt);
    if (guess == previousGuess) {
      stage.persona.typeLine("aynı sayıyı ne giriyon idiot!"_cp);
      continue;
    }
    stage.state.playerTries = addOne(stage.state.playerTries);
    if (guess < 1 || guess > 100) {
      stage.persona.typeLine("Abarma! abarma!  1-100 arası dedik!"_cp);
      continue;
    }
    if (!giveHint(stage, secretNumber, guess, previousGuess)) break;
  }
  giveVerdict(stage);
}

}  // namespace tilkicano
